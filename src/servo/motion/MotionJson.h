#pragma once
// The rules every motion file is read by, whether it names servos by ID or
// joints by name: the parse guarded against nesting beyond any motion's and
// against a key given twice, unknown fields refused, whole numbers checked,
// and every value quoted in a message cut to a line. A refusal is a
// MotionError naming the place ("frame 2: positions.5: ...").
//
// Pure functions; any thread.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "servo/motion/MotionFile.h"

namespace torvane::motion::json {

// Ordered: a written file keeps its fields in the order people read them.
using Json = nlohmann::ordered_json;

[[noreturn]] void Refuse(const std::string& where, const std::string& why);
std::string Path(const std::string& where, const std::string& field);

// A value or key of the file as a message shows it: escaped (files::Printable),
// a line at the most.
std::string Quoted(const Json& value);
std::string Quoted(const std::string& key);

// The text parsed under the guard; it must hold one JSON object.
Json ParseObject(const std::string& text);

int WholeNumber(const Json& value, const std::string& where);
const Json& Member(const Json& object, const char* name, const std::string& where);
void RefuseUnknownMembers(const Json& object, std::initializer_list<const char*> known, const std::string& where);
Ease ReadEase(const Json& value, const std::string& where);
// The file's torvane_motion, which must be kMotionVersion.
void ReadVersion(const Json& root);
// The frame's "name", or empty; the text as a message names the frame.
std::string FrameNameOf(const Json& frame);

// The file's text; throws MotionError naming the path when it is missing,
// unreadable or empty.
std::string ReadText(const std::filesystem::path& path);
// parse(text), a refusal naming the path.
template <class Parse>
auto ParseNamingPath(const std::filesystem::path& path, const std::string& text, const Parse& parse)
{
    try {
        return parse(text);
    } catch (const MotionError& error) {
        throw MotionError(path.string() + ": " + error.what(), error.SystemError());
    }
}

// What a recording says when the pose it read, given as text, was not saved.
std::string PoseNotSavedText(const std::string& problem, const std::string& pose);

// Pretty JSON with a final newline; an invalid UTF-8 byte of a name (names
// come from users) is replaced rather than failing the save.
std::string Text(const Json& root);

}  // namespace torvane::motion::json
