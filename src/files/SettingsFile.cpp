/*
 * Decides where the settings file lives and keeps the chosen port in it, as an index and a name.
 * The path functions prefer a file beside the program and otherwise give one in the user's
 * configuration folder, which they try to create. LoadPortChoice and SavePortChoice work on the
 * path they are given and read the file afresh, so no state is held between calls.
 */
#include "files/SettingsFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "files/FileBytes.h"
#include "files/MemIniFile.h"

namespace torvane::files {
namespace {

constexpr const char* kFileName = "Torvane.ini";
constexpr const char* kSection = "TorvPort";
constexpr const char* kIndexKey = "CommPort";
constexpr const char* kNameKey = "CommPortName";

bool IsReadableFile(const std::filesystem::path& file)
{
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(file.c_str(), R_OK) == 0;
}

// A file there can be read, or none is there and one can be created.
bool CanUseFileAt(const std::filesystem::path& file)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0) {
        // Write permission is not asked of an existing file: a read-only one can still be loaded,
        // and SavePortChoice then returns false.
        return IsReadableFile(file);
    }
    // errno is tested first, before lstat can overwrite it.
    if (errno != ENOENT || ::lstat(file.c_str(), &info) == 0) {
        return false;  // unreachable, or a dangling link, through which nothing is created
    }
    std::error_code error;
    const auto dir = file.parent_path();
    // Creating a file in a folder needs both write and search permission on it.
    return std::filesystem::is_directory(dir, error) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

std::filesystem::path UserConfigDir()
{
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // A relative or empty XDG_CONFIG_HOME is ignored, as the XDG rules ask.
    if (configHome != nullptr && configHome[0] == '/') {
        return configHome;
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "") / ".config";
}

// Reads back as written: printable ASCII without blanks at its ends.
bool IsStorableName(std::string_view name)
{
    // Bytes from 0x80 on fail whether char is signed (negative) or unsigned (above 0x7E). The test
    // for an empty name comes before front() and back(), which need a character.
    return std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c <= 0x7E; }) &&
           (name.empty() || (name.front() != ' ' && name.back() != ' '));
}

}  // namespace

std::filesystem::path SettingsFilePath(const std::filesystem::path& programDir)
{
    const auto beside = programDir / kFileName;
    return CanUseFileAt(beside) ? beside : UserSettingsFilePath();
}

std::filesystem::path SettingsFileOfProgram(const std::filesystem::path& programDir,
                                            const std::vector<std::filesystem::path>& installFolders)
{
    const bool installed = std::any_of(installFolders.begin(), installFolders.end(), [&](const auto& folder) {
        std::error_code error;
        // Compares the folders themselves, so a link or another spelling of the path matches too.
        // An error, as for a folder that does not exist, counts as no match.
        return std::filesystem::equivalent(programDir, folder, error);
    });
    if (!installed) {
        return SettingsFilePath(programDir);
    }
    const auto beside = programDir / kFileName;
    // An installed program uses a file that is already beside it; without one, the user's file is
    // chosen even when the program folder is writable.
    return IsReadableFile(beside) ? beside : UserSettingsFilePath();
}

std::filesystem::path UserSettingsFilePath()
{
    const auto dir = UserConfigDir() / "torvane";
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    return dir / kFileName;
}

PortChoice LoadPortChoice(const std::filesystem::path& settingsFile)
{
    MemIniFile ini;
    try {
        ini = MemIniFile::ReadFile(settingsFile);
    } catch (const FileError&) {
        return {};  // unreadable: the user's file is left alone
    }
    // Comes after the read, which takes a missing file as empty.
    CreateFileIfMissing(settingsFile);
    return {ini.ReadInteger(kSection, kIndexKey, 0), ini.ReadString(kSection, kNameKey)};
}

bool SavePortChoice(const std::filesystem::path& settingsFile, int32_t index, std::string_view name)
{
    std::string bytes;
    try {
        bytes = ReadWholeFile(settingsFile);
    } catch (const FileError&) {
        return false;
    }
    // Parsing drops such bytes, so writing the result back would lose part of the file.
    if (HoldsBytesNoIniTextCarries(bytes)) {
        return false;
    }
    MemIniFile ini = MemIniFile::FromText(bytes);
    ini.WriteInteger(kSection, kIndexKey, index);
    // A name that cannot be stored is written as empty, not skipped; otherwise the previous name
    // would stay beside the new index.
    ini.WriteString(kSection, kNameKey, IsStorableName(name) ? name : std::string_view());
    // False means that nothing was written. A write that itself fails throws FileError, which
    // passes on to the caller.
    return ReplaceOwnFile(settingsFile, ini.TextKeepingComments());
}

}  // namespace torvane::files
