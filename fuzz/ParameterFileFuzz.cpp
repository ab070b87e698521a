// Parameter-file load: any file content loads without a crash, and the values
// it yields survive a save-and-load through the file text unchanged.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/ParameterFile.h"

namespace {

// One file per fuzzing process, removed when it ends.
class ScratchFile {
public:
    ScratchFile()
        : path_(std::filesystem::temp_directory_path() / ("torvane-fuzz-" + std::to_string(::getpid()) + ".SVB"))
    {
    }
    ~ScratchFile() { std::filesystem::remove(path_); }
    const std::filesystem::path& Holding(const char* bytes, std::size_t size) const
    {
        std::ofstream(path_, std::ios::binary | std::ios::trunc).write(bytes, static_cast<std::streamsize>(size));
        return path_;
    }

private:
    std::filesystem::path path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace torvane::files;
    static const ScratchFile scratch;
    const ParameterFileValues loaded = ReadParameterFile(scratch.Holding(reinterpret_cast<const char*>(data), size));
    const std::string saved = ParameterFileText(loaded);
    if (ReadParameterFile(scratch.Holding(saved.data(), saved.size())) != loaded)
        std::abort();
    return 0;
}
