/*
 * Loads a parameter file as an in-memory INI once it has passed as one, and forms the file name
 * for saving. ReadSvbFile throws FileError for a file it refuses; it does not look at keys or
 * values, so the caller deals with missing ones.
 */
#include "files/SvbFile.h"

#include <string_view>
#include <system_error>

#include "files/FileBytes.h"

namespace torvane::files {
namespace {

bool IsSvbExtension(std::string_view extension)
{
    std::string lower(extension);
    for (char& c : lower) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return lower == ".svb";
}

}  // namespace

MemIniFile ReadSvbFile(const std::filesystem::path& path)
{
    std::error_code error;
    if (!std::filesystem::exists(path, error) && !error) {
        throw FileError("cannot load " + path.string() + ": no such file");
    }
    const std::string bytes = ReadWholeFile(path, kMaxParameterFileBytes);
    // Must come before FromText, which ends at a NUL: the section could stand ahead of it and the
    // rest be lost unnoticed.
    if (HoldsBytesNoIniTextCarries(bytes)) {
        throw FileError("cannot load " + path.string() +
                        ": it holds a NUL or other control bytes, so it is not a Torvane parameter file");
    }
    MemIniFile ini = MemIniFile::FromText(bytes);
    // Refuses an empty file too, which would otherwise load with every key missing.
    if (!ini.HasSection(kParameterFileSection)) {
        throw FileError("cannot load " + path.string() +
                        ": it has no [Torvane] section, so it is not a Torvane parameter file");
    }
    return ini;
}

std::string WithSvbExtension(const std::string& fileName)
{
    const auto nameStart = fileName.find_last_of('/');
    const auto dot = fileName.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (nameStart == std::string::npos || dot > nameStart);
    if (!hasExtension) {
        return fileName + ".SVB";
    }
    // Only the last extension is replaced: "a.b.txt" becomes "a.b.SVB", while "a.Svb" stays as it
    // is.
    return IsSvbExtension(std::string_view(fileName).substr(dot)) ? fileName : fileName.substr(0, dot) + ".SVB";
}

}  // namespace torvane::files
