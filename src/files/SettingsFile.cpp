#include "files/SettingsFile.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "files/FileBytes.h"
#include "files/MemIniFile.h"

namespace torvane::files {
namespace {

constexpr const char* kFileName = "Torvane.ini";
constexpr const char* kSection = "TorvPort";
constexpr const char* kKey = "CommPort";

bool CanWriteFileAt(const std::filesystem::path& file) {
  std::error_code error;
  const auto status = std::filesystem::status(file, error);
  if (std::filesystem::exists(status)) {
    return std::filesystem::is_regular_file(status) && ::access(file.c_str(), W_OK) == 0;
  }
  const auto dir = file.parent_path();
  return std::filesystem::is_directory(dir, error) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

std::filesystem::path UserConfigDir() {
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  if (configHome != nullptr && configHome[0] == '/') {
    return configHome;
  }
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home != nullptr ? home : "") / ".config";
}

}  // namespace

std::filesystem::path SettingsFilePath(const std::filesystem::path& programDir) {
  const auto beside = programDir / kFileName;
  if (CanWriteFileAt(beside)) {
    return beside;
  }
  const auto dir = UserConfigDir() / "torvane";
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  return dir / kFileName;
}

int32_t LoadPortIndex(const std::filesystem::path& settingsFile) {
  MemIniFile ini;
  try {
    ini = MemIniFile::ReadFile(settingsFile);
  } catch (const FileError&) {
    return 0;  // unreadable: keep the user's file rather than overwrite it
  }
  const int32_t index = ini.ReadInteger(kSection, kKey, 0);
  try {
    ini.WriteFile(settingsFile);
  } catch (const FileError&) {
    // A read-only folder is no reason to refuse the saved choice.
  }
  return index;
}

bool SavePortIndex(const std::filesystem::path& settingsFile, int32_t index) {
  MemIniFile ini;
  try {
    ini = MemIniFile::ReadFile(settingsFile);
    ini.WriteFile(settingsFile);
  } catch (const FileError&) {
    return false;
  }
  ini.WriteInteger(kSection, kKey, index);
  ini.WriteFile(settingsFile);
  return true;
}

}  // namespace torvane::files
