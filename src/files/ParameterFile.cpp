#include "files/ParameterFile.h"

#include "files/FileBytes.h"
#include "files/MemIniFile.h"

namespace torvane::files {
namespace {

constexpr const char* kSection = "Torvane";

}  // namespace

ParameterFileValues ReadParameterFile(const std::filesystem::path& path) {
  const MemIniFile ini = MemIniFile::ReadFile(path);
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

std::string ParameterFileText(const ParameterFileValues& values) {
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
  return ini.Text();
}

bool SaveParameterFile(const std::filesystem::path& path, const ParameterFileValues& values) {
  try {
    ReplaceWholeFile(path, ParameterFileText(values));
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
  return (hasExtension ? fileName.substr(0, dot) : fileName) + ".SVB";
}

}  // namespace torvane::files
