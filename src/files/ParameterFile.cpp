/*
 * Turns parameter values into the text of a parameter file and back, driven by the rows of
 * servo::kParameters that have a file key. Saving and ParameterFileText both go through
 * ParameterIni, so they agree on the content. Reading first refuses what is no parameter file,
 * then takes the rows one by one, and on request reports those that fell back to a default or held
 * too large a number.
 */
#include "files/ParameterFile.h"

#include <cstdint>
#include <string_view>
#include <system_error>

#include "files/FileBytes.h"
#include "files/IntegerText.h"
#include "files/MemIniFile.h"

namespace torvane::files {
namespace {

constexpr const char* kSection = "Torvane";

// Saving and reading both skip a row with an empty key, so reading does not set it in the result.
bool IsFileRow(const servo::Parameter& row) { return !row.fileKey.empty(); }

bool IsFlag(const servo::Parameter& row) { return row.storage == servo::Storage::Flag; }

MemIniFile ParameterIni(const servo::ParameterValues& values)
{
    MemIniFile ini;
    for (const servo::Parameter& row : servo::kParameters) {
        if (!IsFileRow(row)) {
            continue;
        }
        // A value that is not set is written as the file default, so the saved file holds the key
        // of each file row.
        const int32_t value = values.Get(row).value_or(row.fileDefault);
        if (IsFlag(row)) {
            ini.WriteBool(kSection, row.fileKey, value != 0);
        } else {
            ini.WriteInteger(kSection, row.fileKey, value);
        }
    }
    return ini;
}

// A missing key, or a value that is no integer: each of two fallbacks comes back.
bool TakesReadDefault(const MemIniFile& ini, const servo::Parameter& row)
{
    if (IsFlag(row)) {
        return ini.ReadBool(kSection, row.fileKey, false) != ini.ReadBool(kSection, row.fileKey, true);
    }
    // With "abc" as the value the two reads give 0 and 1 and differ; with "7" both give 7. One
    // read could not tell a stored 0 from the fallback 0.
    return ini.ReadInteger(kSection, row.fileKey, 0) != ini.ReadInteger(kSection, row.fileKey, 1);
}

bool IsSvbExtension(std::string_view extension)
{
    std::string lower(extension);
    for (char& c : lower) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return lower == ".svb";
}

}  // namespace

servo::ParameterValues ReadParameterFile(const std::filesystem::path& path, std::vector<std::string>* beyondRange,
                                         std::vector<const servo::Parameter*>* defaulted)
{
    std::error_code error;
    // ReadWholeFile gives empty bytes for a missing file, which would then be reported as lacking
    // its section. When this check itself fails, the read below decides.
    if (!std::filesystem::exists(path, error) && !error) {
        throw FileError("cannot load " + path.string() + ": no such file");
    }
    const std::string bytes = ReadWholeFile(path, kMaxParameterFileBytes);
    // Tested before parsing, because FromText stops at a NUL and trims control bytes, so a damaged
    // file could pass as a shorter one.
    if (HoldsBytesNoIniTextCarries(bytes)) {
        throw FileError("cannot load " + path.string() +
                        ": it holds a NUL or other control bytes, so it is not a Torvane parameter file");
    }
    const MemIniFile ini = MemIniFile::FromText(bytes);
    if (!ini.HasSection(kSection)) {
        throw FileError("cannot load " + path.string() +
                        ": it has no [Torvane] section, so it is not a Torvane parameter file");
    }
    servo::ParameterValues values;
    for (const servo::Parameter& row : servo::kParameters) {
        if (!IsFileRow(row)) {
            continue;
        }
        const auto text = ini.ReadString(kSection, row.fileKey);
        // A number beyond 32 bits, such as 999999999999, is no integer to ReadInteger, so its row
        // takes the default and is listed in `defaulted` as well. A value that fits 32 bits but
        // lies outside min..max is not listed here.
        if (beyondRange && text && IsIntegerBeyondRange(*text)) {
            beyondRange->push_back(std::string(row.fileKey) + "=" + *text + " is outside " + std::to_string(row.min) +
                                   ".." + std::to_string(row.max));
        }
        values.Set(row, IsFlag(row) ? (ini.ReadBool(kSection, row.fileKey, row.fileDefault != 0) ? 1 : 0)
                                    : ini.ReadInteger(kSection, row.fileKey, row.fileDefault));
        if (defaulted && TakesReadDefault(ini, row)) {
            defaulted->push_back(&row);
        }
    }
    return values;
}

std::string ParameterFileText(const servo::ParameterValues& values) { return ParameterIni(values).Text(); }

bool SaveParameterFile(const std::filesystem::path& path, const servo::ParameterValues& values)
{
    // A failed WriteFile leaves the old file intact, so false means that nothing was replaced.
    // Exceptions other than FileError pass through.
    try {
        ParameterIni(values).WriteFile(path);
        return true;
    } catch (const FileError&) {
        return false;
    }
}

std::string WithSvbExtension(const std::string& fileName)
{
    const auto nameStart = fileName.find_last_of('/');
    const auto dot = fileName.find_last_of('.');
    // A dot in a folder name starts no extension: in "my.dir/a" the last dot is before the slash,
    // so the result is "my.dir/a.SVB".
    const bool hasExtension = dot != std::string::npos && (nameStart == std::string::npos || dot > nameStart);
    if (!hasExtension) {
        return fileName + ".SVB";
    }
    return IsSvbExtension(std::string_view(fileName).substr(dot)) ? fileName : fileName.substr(0, dot) + ".SVB";
}

}  // namespace torvane::files
