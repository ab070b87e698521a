/*
 * Turns parameter values into an INI file and back, with the kParameters table deciding the keys,
 * the kind of value and the defaults. Rows without a file key are skipped in both directions. The
 * text and the saved file are both built by ParameterIni, so they hold the same entries. Reading
 * gives every other row a value, falling back to the row's default.
 */
#include "servo/tasks/ParameterFile.h"

#include <cstdint>

#include "files/FileBytes.h"
#include "files/IntegerText.h"
#include "files/MemIniFile.h"
#include "files/SvbFile.h"

namespace torvane::tasks {

using servo::kParameters;
using servo::Parameter;
using servo::ParameterValues;

namespace {

using files::kParameterFileSection;
using files::MemIniFile;

bool IsFileRow(const Parameter& row) { return !row.fileKey.empty(); }

bool IsFlag(const Parameter& row) { return row.storage == servo::Storage::Flag; }

MemIniFile ParameterIni(const ParameterValues& values)
{
    MemIniFile ini;
    for (const Parameter& row : kParameters) {
        if (!IsFileRow(row)) {
            continue;
        }
        // A value that is not set is written as its default, so the file gets a key for every file
        // row.
        const int32_t value = values.Get(row).value_or(row.fileDefault);
        if (IsFlag(row)) {
            ini.WriteBool(kParameterFileSection, row.fileKey, value != 0);
        } else {
            ini.WriteInteger(kParameterFileSection, row.fileKey, value);
        }
    }
    return ini;
}

// A missing key, or a value that is no integer: each of two fallbacks comes back.
bool TakesReadDefault(const MemIniFile& ini, const Parameter& row)
{
    // A readable value is the same under both fallbacks: "5" gives 5 and 5. A missing key gives 0
    // and 1, and the difference shows that the default was used.
    if (IsFlag(row)) {
        return ini.ReadBool(kParameterFileSection, row.fileKey, false) !=
               ini.ReadBool(kParameterFileSection, row.fileKey, true);
    }
    return ini.ReadInteger(kParameterFileSection, row.fileKey, 0) !=
           ini.ReadInteger(kParameterFileSection, row.fileKey, 1);
}

}  // namespace

// Both lists are optional, and null means the caller does not want them. Errors thrown while
// reading the file pass to the caller.
ParameterValues ReadParameterFile(const std::filesystem::path& path, std::vector<std::string>* beyondRange,
                                  std::vector<const Parameter*>* defaulted)
{
    const MemIniFile ini = files::ReadSvbFile(path);
    ParameterValues values;
    for (const Parameter& row : kParameters) {
        if (!IsFileRow(row)) {
            continue;
        }
        const auto text = ini.ReadString(kParameterFileSection, row.fileKey);
        if (beyondRange && text && files::IsIntegerBeyondRange(*text)) {
            beyondRange->push_back(std::string(row.fileKey) + "=" + *text + " is outside " + std::to_string(row.min) +
                                   ".." + std::to_string(row.max));
        }
        values.Set(row, IsFlag(row) ? (ini.ReadBool(kParameterFileSection, row.fileKey, row.fileDefault != 0) ? 1 : 0)
                                    : ini.ReadInteger(kParameterFileSection, row.fileKey, row.fileDefault));
        if (defaulted && TakesReadDefault(ini, row)) {
            // The pointer refers to the row in kParameters, not to a copy.
            defaulted->push_back(&row);
        }
    }
    return values;
}

std::string ParameterFileText(const ParameterValues& values) { return ParameterIni(values).Text(); }

bool SaveParameterFile(const std::filesystem::path& path, const ParameterValues& values)
{
    // Only a FileError becomes false; any other exception passes through.
    try {
        ParameterIni(values).WriteFile(path);
        return true;
    } catch (const files::FileError&) {
        return false;
    }
}

}  // namespace torvane::tasks
