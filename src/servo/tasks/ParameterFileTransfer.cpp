#include "servo/tasks/ParameterFileTransfer.h"

#include <sys/stat.h>

#include <cerrno>

#include "files/FileBytes.h"

namespace torvane::servo {
namespace {

files::ParameterFileValues FileValuesOf(const ParameterValues& values)
{
    const auto value = [&values](const Parameter& parameter) { return values.Get(parameter).value_or(0); };
    files::ParameterFileValues file;
    file.str = value(ParameterNamed("stretch"));
    file.spd = value(ParameterNamed("speed"));
    file.tmp = value(ParameterNamed("temperature"));
    file.cur = value(ParameterNamed("current"));
    file.punch = value(ParameterNamed("punch"));
    file.dband = value(ParameterNamed("deadband"));
    file.dump = value(ParameterNamed("damping"));
    file.saf = value(ParameterNamed("protection"));
    file.reverse = value(ParameterNamed("reverse")) != 0;
    file.krkr = value(ParameterNamed("rotation")) != 0;
    file.slave = value(ParameterNamed("slave")) != 0;
    file.limL = value(ParameterNamed("limit-high"));
    file.limR = value(ParameterNamed("limit-low"));
    return file;
}

ParameterValues ValuesOf(const files::ParameterFileValues& file)
{
    ParameterValues values;
    values.Set(ParameterNamed("stretch"), file.str);
    values.Set(ParameterNamed("speed"), file.spd);
    values.Set(ParameterNamed("temperature"), file.tmp);
    values.Set(ParameterNamed("current"), file.cur);
    values.Set(ParameterNamed("punch"), file.punch);
    values.Set(ParameterNamed("deadband"), file.dband);
    values.Set(ParameterNamed("damping"), file.dump);
    values.Set(ParameterNamed("protection"), file.saf);
    values.Set(ParameterNamed("reverse"), file.reverse ? 1 : 0);
    values.Set(ParameterNamed("rotation"), file.krkr ? 1 : 0);
    values.Set(ParameterNamed("slave"), file.slave ? 1 : 0);
    values.Set(ParameterNamed("limit-high"), file.limL);
    values.Set(ParameterNamed("limit-low"), file.limR);
    return values;
}

}  // namespace

std::string ParameterFileTextOf(const ParameterBlock& block)
{
    return files::ParameterFileText(FileValuesOf(ClampedToControls(DecodeBlock(block))));
}

FileSettings SettingsOf(const files::ParameterFileValues& file)
{
    const ParameterValues asRead = ValuesOf(file);
    FileSettings settings{ClampedToControls(asRead), {}};
    for (const Parameter& parameter : kParameters) {
        const auto read = asRead.Get(parameter);
        const auto taken = settings.values.Get(parameter);
        if (read && taken && *read != *taken)
            settings.adjusted.push_back(std::string(parameter.fileKey) + "=" + std::to_string(*read)
                                        + " is outside " + std::to_string(parameter.min) + ".."
                                        + std::to_string(parameter.max) + ": " + std::to_string(*taken)
                                        + " is written");
    }
    return settings;
}

FileSettings ReadSettingsFile(const std::filesystem::path& path) { return SettingsOf(files::ReadParameterFile(path)); }

void CheckDumpTarget(const std::filesystem::path& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return;
    try {
        files::ReadParameterFile(path);
    } catch (const files::FileError& error) {
        throw files::FileError("will not replace " + path.string() + " with a dump: " + error.what());
    }
}

void SaveDump(const std::filesystem::path& path, const ParameterBlock& block)
{
    CheckDumpTarget(path);
    if (!files::ReplaceOwnFile(path, ParameterFileTextOf(block)))
        throw files::FileError("cannot save " + path.string()
                               + ": its folder is missing or read-only, or the file (or a link to it) is read-only"
                                 " or belongs to another user");
}

}  // namespace torvane::servo
