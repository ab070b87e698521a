// Parameter-file load: any file content loads or is refused with FileError,
// without a crash; the values a loaded file yields survive a save-and-load
// through the file text unchanged.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "files/FileBytes.h"
#include "servo/tasks/ParameterFile.h"

namespace {

// One file per fuzzing process, in a folder of its own (a fixed name in the
// shared temporary folder could be a link planted by another user); both are
// removed when the process ends.
class ScratchFile {
public:
    ScratchFile()
    {
        std::string folder = (std::filesystem::temp_directory_path() / "torvane-fuzz-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr)
            std::abort();
        path_ = std::filesystem::path(folder) / "in.SVB";
    }
    ~ScratchFile()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_.parent_path(), ignored);
    }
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
    using torvane::files::FileError;
    using torvane::tasks::ParameterFileText;
    using torvane::tasks::ReadParameterFile;
    static const ScratchFile scratch;
    torvane::servo::ParameterValues loaded;
    try {
        loaded = ReadParameterFile(scratch.Holding(reinterpret_cast<const char*>(data), size));
    } catch (const FileError&) {
        return 0;  // not a parameter file
    }
    const std::string saved = ParameterFileText(loaded);
    if (ReadParameterFile(scratch.Holding(saved.data(), saved.size())) != loaded)
        std::abort();
    return 0;
}
