// The settings file "Torvane.ini": remembers the port box's selected index
// between runs, as key "CommPort" of section "TorvPort" (0 means "OFF").
//
// The window calls SettingsFilePath once at start, LoadPortIndex after it has
// filled the port box, and SavePortIndex when it closes. Other sections and
// entries of the file are carried along and written back in normalised form.
//
// Plain functions over a path, main thread only by convention; no time-outs
// (local file access).
#pragma once

#include <cstdint>
#include <filesystem>

namespace torvane::files {

// "Torvane.ini" in `programDir` (the folder of the running program) when it
// can be written there (the file exists and is writable, or the folder is).
// Otherwise $XDG_CONFIG_HOME/torvane/Torvane.ini, else
// ~/.config/torvane/Torvane.ini; that folder is created when missing (if that
// fails, the path is returned all the same and later writes fail quietly).
std::filesystem::path SettingsFilePath(const std::filesystem::path& programDir);

// The saved index, 0 when the file, section or key is missing or the value is
// not an integer; the caller selects "OFF" for an index outside its list.
// Writes the file back (an empty file when none existed); a failed write is
// ignored. A file that exists but cannot be read gives 0 and is left alone.
int32_t LoadPortIndex(const std::filesystem::path& settingsFile);

// Saves `index` as "CommPort". First rewrites the file unchanged as a probe:
// when the file cannot be read or that probe write fails, returns false and
// nothing is saved. Returns true once saved. When the final write fails after
// a good probe, throws FileError (files/FileBytes.h) with a message for the
// user.
bool SavePortIndex(const std::filesystem::path& settingsFile, int32_t index);

}  // namespace torvane::files
