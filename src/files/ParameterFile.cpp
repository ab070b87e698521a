#include "files/ParameterFile.h"

#include <string_view>
#include <system_error>

#include "files/FileBytes.h"
#include "files/MemIniFile.h"

namespace torvane::files {
namespace {

constexpr const char* kSection = "Torvane";

MemIniFile ParameterIni(const ParameterFileValues& values) {
  MemIniFile ini;
  ini.WriteInteger(kSection, "STR", values.str);
  ini.WriteInteger(kSection, "SPD", values.spd);
  ini.WriteInteger(kSection, "TMP", values.tmp);
  ini.WriteInteger(kSection, "CUR", values.cur);
  ini.WriteInteger(kSection, "PUNCH", values.punch);
  ini.WriteInteger(kSection, "DBAND", values.dband);
  ini.WriteInteger(kSection, "DUMP", values.dump);
  ini.WriteInteger(kSection, "SAF", values.saf);
  ini.WriteBool(kSection, "REVERSE", values.reverse);
  ini.WriteBool(kSection, "KRKR", values.krkr);
  ini.WriteBool(kSection, "SLAVE", values.slave);
  ini.WriteInteger(kSection, "LIM_L", values.limL);
  ini.WriteInteger(kSection, "LIM_R", values.limR);
  return ini;
}

bool IsSvbExtension(std::string_view extension) {
  std::string lower(extension);
  for (char& c : lower) {
    c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return lower == ".svb";
}

}  // namespace

ParameterFileValues ReadParameterFile(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error) && !error) {
    throw FileError("cannot load " + path.string() + ": no such file");
  }
  const MemIniFile ini = MemIniFile::FromText(ReadWholeFile(path, kMaxParameterFileBytes));
  if (!ini.HasSection(kSection)) {
    throw FileError("cannot load " + path.string() +
                    ": it has no [Torvane] section, so it is not a Torvane parameter file");
  }
  ParameterFileValues values;  // starts at the read defaults
  values.str = ini.ReadInteger(kSection, "STR", values.str);
  values.spd = ini.ReadInteger(kSection, "SPD", values.spd);
  values.tmp = ini.ReadInteger(kSection, "TMP", values.tmp);
  values.cur = ini.ReadInteger(kSection, "CUR", values.cur);
  values.punch = ini.ReadInteger(kSection, "PUNCH", values.punch);
  values.dband = ini.ReadInteger(kSection, "DBAND", values.dband);
  values.dump = ini.ReadInteger(kSection, "DUMP", values.dump);
  values.saf = ini.ReadInteger(kSection, "SAF", values.saf);
  values.reverse = ini.ReadBool(kSection, "REVERSE", values.reverse);
  values.krkr = ini.ReadBool(kSection, "KRKR", values.krkr);
  values.slave = ini.ReadBool(kSection, "SLAVE", values.slave);
  values.limL = ini.ReadInteger(kSection, "LIM_L", values.limL);
  values.limR = ini.ReadInteger(kSection, "LIM_R", values.limR);
  return values;
}

std::string ParameterFileText(const ParameterFileValues& values) { return ParameterIni(values).Text(); }

bool SaveParameterFile(const std::filesystem::path& path, const ParameterFileValues& values) {
  try {
    ParameterIni(values).WriteFile(path);
    return true;
  } catch (const FileError&) {
    return false;
  }
}

std::string WithSvbExtension(const std::string& fileName) {
  const auto nameStart = fileName.find_last_of('/');
  const auto dot = fileName.find_last_of('.');
  const bool hasExtension =
      dot != std::string::npos && (nameStart == std::string::npos || dot > nameStart);
  if (!hasExtension) {
    return fileName + ".SVB";
  }
  return IsSvbExtension(std::string_view(fileName).substr(dot)) ? fileName : fileName.substr(0, dot) + ".SVB";
}

}  // namespace torvane::files
