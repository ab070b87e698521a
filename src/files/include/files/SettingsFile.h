// The settings file "Torvane.ini": remembers the port box's choice between
// runs in section "TorvPort", as the selected index (key "CommPort", 0 means
// "OFF") and the selected item's name (key "CommPortName", e.g. "COM9"), so
// that a port added or removed meanwhile cannot make the next start open
// another device.
//
// The window calls SettingsFileOfProgram (or SettingsFilePath) once at start, LoadPortChoice after it
// has filled the port box, and SavePortChoice when it closes.
//
// The file is the user's: an existing file is never rewritten at start, and
// a save keeps everything else it holds (other sections and keys in the
// normalised form, comments and lines before the first section as they
// were). A file that holds bytes no INI text carries (a NUL, which ends the
// text, or another control character other than tab) is never written. A
// save replaces the file through a temporary file (ReplaceOwnFile), so it
// follows no link and replaces no file that is not the user's own, and a
// failed write leaves the old file intact.
//
// Plain functions over a path, main thread only by convention; no time-outs
// (local file access).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvane::files {

struct PortChoice {
    int32_t index = 0;  // "CommPort"; 0 when missing or not an integer
    std::optional<std::string> name;  // "CommPortName"; nothing when the key is missing
};

// "Torvane.ini" in `programDir` (the folder of the running program) when a
// usable file can be there: one exists that can be read (even a read-only
// one), or none exists and the folder is writable. Otherwise
// UserSettingsFilePath().
std::filesystem::path SettingsFilePath(const std::filesystem::path& programDir);

// The settings file of the program running from `programDir`. A program
// installed in one of `installFolders` (the same folder, whatever links lead
// there) never creates a file beside itself, not even run by root: it uses
// one that is already there and can be read (an administrator's), else the
// user's own. Any other program (one run from its build tree): as
// SettingsFilePath.
std::filesystem::path SettingsFileOfProgram(const std::filesystem::path& programDir,
                                            const std::vector<std::filesystem::path>& installFolders);

// $XDG_CONFIG_HOME/torvane/Torvane.ini, else ~/.config/torvane/Torvane.ini;
// that folder is created when missing (if that fails, the path is returned
// all the same and later writes fail quietly).
std::filesystem::path UserSettingsFilePath();

// The saved choice. The caller selects the item of that name when a name is
// given (whatever its index; "OFF" when no item has it), else the item at the
// index ("OFF" when outside its list). Creates an empty file when none is
// there (failures ignored); an existing file is left as it is. A file that
// cannot be read gives the defaults.
PortChoice LoadPortChoice(const std::filesystem::path& settingsFile);

// Saves the index and the item's name. Returns false, having written nothing,
// when the file cannot be read, holds bytes no INI text carries, or may not
// be replaced (see ReplaceOwnFile); a name that a line of INI text could not
// carry back (blanks at its ends, control characters) is saved empty, so the
// next start selects "OFF". Returns true once saved. Throws FileError
// (files/FileBytes.h) with a message for the user when the write itself
// fails; the old file is then intact.
bool SavePortChoice(const std::filesystem::path& settingsFile, int32_t index, std::string_view name);

}  // namespace torvane::files
