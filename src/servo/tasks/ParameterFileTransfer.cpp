/*
 * Carries settings between parameter files and a servo's ParameterBlock. ReadFileLoad turns a file
 * into values to write, and puts a bad value into the result as refusal text, so a caller looks at
 * the refusal before it uses the values. SaveDump goes the other way and replaces its target only
 * after CheckDumpTarget has let the path through.
 */
#include "servo/tasks/ParameterFileTransfer.h"

#include <sys/stat.h>

#include <cerrno>

#include "files/FileBytes.h"
#include "servo/tasks/ParameterFile.h"

namespace torvane::tasks {

using servo::Parameter;

using servo::ParameterBlock;

std::string ParameterFileTextOf(const ParameterBlock& block)
{
    return ParameterFileText(servo::ClampedToControls(servo::DecodeBlock(block)));
}

FileLoad ReadFileLoad(const std::filesystem::path& path, bool onlyPresent)
{
    std::vector<std::string> beyondRange;
    std::vector<const Parameter*> defaulted;
    FileLoad load{ReadParameterFile(path, &beyondRange, &defaulted), {}, {}};
    if (!beyondRange.empty()) {
        load.refusal = "cannot load " + path.string() + ": " + beyondRange.front() + "; nothing was written";
        return load;
    }
    // Runs before CheckWritable, so that check sees the values as they will be used: without the
    // left-out parameters when onlyPresent is set, else with their defaults, each listed as
    // key=default.
    for (const Parameter* parameter : defaulted) {
        if (onlyPresent)
            load.values.Clear(*parameter);
        else
            load.filledWithDefaults.push_back(std::string(parameter->fileKey) + "=" +
                                              std::to_string(parameter->fileDefault));
    }
    if (const auto problem = servo::CheckWritable(load.values))
        load.refusal = "cannot load " + path.string() + ": " + *problem + "; nothing was written";
    return load;
}

void CheckDumpTarget(const std::filesystem::path& path)
{
    struct stat status {};
    // Only a path that does not exist passes unread. Any other stat failure, such as EACCES, goes
    // on to the read below.
    if (::stat(path.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return;
    try {
        // The values are dropped: the read is there to throw for a file that does not parse, so a
        // mistyped path does not cost the user an unrelated file.
        ReadParameterFile(path);
    } catch (const files::FileError& error) {
        throw files::FileError("will not replace " + path.string() + " with a dump: " + error.what(),
                               error.SystemError());
    }
}

void SaveDump(const std::filesystem::path& path, const ParameterBlock& block)
{
    CheckDumpTarget(path);
    if (!files::ReplaceOwnFile(path, ParameterFileTextOf(block)))
        throw files::FileError("cannot save " + path.string() +
                               ": its folder is missing or read-only, or the file (or a link to it) is read-only"
                               " or belongs to another user, or its path goes through another user's link in a"
                               " folder every user may write");
}

}  // namespace torvane::tasks
