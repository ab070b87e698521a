// The virtual servo's frame parser: for any byte stream, every frame it
// completes is well formed, and every byte fed ends up in exactly one place
// (a frame, the dropped bytes, or the unfinished frame), in order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "sim/FrameParser.h"

namespace {

using namespace torvane::sim;

bool WellFormed(const Bytes& frame)
{
    if (frame.empty() || !IsCommandByte(frame[0]))
        return false;
    for (std::size_t i = 1; i < frame.size(); ++i) {
        if (IsCommandByte(frame[i]))
            return false;
    }
    const auto length = FrameLength(frame);
    return length && *length == frame.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FrameParser parser;
    Bytes accounted;
    for (std::size_t i = 0; i < size; ++i) {
        FeedResult result = parser.Feed(data[i]);
        accounted.insert(accounted.end(), result.dropped.begin(), result.dropped.end());
        if (result.frame) {
            if (!WellFormed(*result.frame) || parser.InFrame())
                std::abort();
            accounted.insert(accounted.end(), result.frame->begin(), result.frame->end());
        }
    }
    const Bytes rest = parser.Reset();
    accounted.insert(accounted.end(), rest.begin(), rest.end());
    if (parser.InFrame() || accounted != Bytes(data, data + size))
        std::abort();
    return 0;
}
