// Motion file reader: any text reads as a motion or is refused with
// MotionError, never by a crash (a deeply nested value must not exhaust the
// stack), and a refusal stays a few lines long whatever the text quotes; a
// motion read is written back to text that reads as the same motion.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "servo/motion/MotionFile.h"

namespace {

// The frame, the field and a value, each cut to a line.
constexpr std::size_t kLongestRefusal = 512;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace torvane::motion;
    Motion motion;
    try {
        motion = ParseMotion(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const MotionError& error) {
        if (std::strlen(error.what()) > kLongestRefusal)
            std::abort();
        return 0;
    }
    const std::string written = MotionText(motion);
    if (MotionText(ParseMotion(written)) != written)
        std::abort();
    return 0;
}
