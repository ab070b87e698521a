#include "servo/motion/MotionFile.h"

#include <nlohmann/json.hpp>

#include <set>

#include "files/FileBytes.h"
#include "files/PrintableText.h"
#include "servo/Frames.h"
#include "servo/RateTable.h"

namespace torvane::servo::motion {
namespace {

// Ordered: a written file keeps its fields, and servos, in the order people read them.
using Json = nlohmann::ordered_json;

constexpr int kLargestId = 31;
constexpr int kLargestLiveValue = 127;
// A motion nests 4 deep (the file, its frames, a frame, its positions). The
// parse builds a value, and every later look at it recurses, as deep as the
// text nests: a deeper file is refused before anything so deep is built.
constexpr std::size_t kDeepestNesting = 16;
// Where the parser's own message quotes the text, it may quote much of the file.
constexpr std::size_t kLongestParseMessage = 200;

std::string Path(const std::string& where, const std::string& field)
{
    return where.empty() ? field : where + ": " + field;
}

[[noreturn]] void Refuse(const std::string& where, const std::string& why)
{
    throw MotionError(where.empty() ? why : where + ": " + why);
}

// A value or key of the file as a message shows it: a line at the most.
std::string Quoted(const Json& value)
{
    return files::Excerpt(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}
std::string Quoted(const std::string& key) { return files::Excerpt(key); }

// Watches the parse, and refuses before the value is built what the reader
// could not see afterwards: nesting beyond any motion's, and a key given twice
// in one object (the parse would keep the last one and drop the other
// unseen). Names the place as the reader does: "frame 2: positions.5".
class ParseGuard {
public:
    bool operator()(int /*depth*/, Json::parse_event_t event, Json& parsed)
    {
        using Event = Json::parse_event_t;
        switch (event) {
        case Event::object_start:
        case Event::array_start:
            CountElement();
            if (open_.size() >= kDeepestNesting)
                Refuse(Place(),
                       "nested deeper than " + std::to_string(kDeepestNesting) + " levels; a motion nests 4 deep");
            open_.push_back({event == Event::array_start, 0, {}, {}});
            break;
        case Event::key:
            open_.back().key = parsed.get<std::string>();
            if (!open_.back().keys.insert(open_.back().key).second)
                Refuse(Place(), "given twice; a file gives each field once");
            break;
        case Event::object_end:
        case Event::array_end:
            open_.pop_back();
            break;
        case Event::value:
            CountElement();
            break;
        }
        return true;
    }

private:
    struct Level {
        bool array;
        std::size_t elements;  // an array's, so far
        std::string key;  // an object's member being read
        std::set<std::string> keys;  // an object's members so far
    };

    void CountElement()
    {
        if (!open_.empty() && open_.back().array)
            ++open_.back().elements;
    }

    std::string Place() const
    {
        const bool inFrames = open_.size() > 1 && open_[0].key == "frames" && open_[1].array;
        std::string path;
        for (std::size_t level = inFrames ? 2 : 0; level < open_.size(); ++level)
            if (!open_[level].array && !open_[level].key.empty())
                path += (path.empty() ? "" : ".") + open_[level].key;
        const std::string field = files::Excerpt(path, 2 * files::kExcerptBytes);
        if (!inFrames)
            return field;
        const std::string frame = "frame " + std::to_string(open_[1].elements);
        return field.empty() ? frame : frame + ": " + field;
    }

    std::vector<Level> open_;
};

// A servo ID as a key: the plain number, so that "5", "05" and "-0" cannot
// name one servo twice.
std::optional<int> IdOfKey(const std::string& key)
{
    for (int id = 0; id <= kLargestId; ++id)
        if (key == std::to_string(id))
            return id;
    return std::nullopt;
}

[[noreturn]] void RefuseIdKey(const std::string& where)
{
    Refuse(where, "a servo ID is 0..31, written without sign or leading zero");
}

int WholeNumber(const Json& value, const std::string& where)
{
    if (!value.is_number_integer())
        Refuse(where, "must be a whole number, not " + Quoted(value));
    const auto number = value.get<long long>();
    if (number < INT32_MIN || number > INT32_MAX)
        Refuse(where, std::to_string(number) + " is far out of range");
    return static_cast<int>(number);
}

const Json& Member(const Json& object, const char* name, const std::string& where)
{
    const auto found = object.find(name);
    if (found == object.end())
        Refuse(where, std::string("\"") + name + "\" is missing");
    return *found;
}

void RefuseUnknownMembers(const Json& object, std::initializer_list<const char*> known, const std::string& where)
{
    for (const auto& [key, value] : object.items()) {
        bool isKnown = false;
        for (const char* name : known)
            isKnown = isKnown || key == name;
        if (!isKnown)
            Refuse(Path(where, Quoted(key)), "unknown field");
    }
}

ServoValues ReadServoValues(const Json& object, const std::string& where)
{
    if (!object.is_object())
        Refuse(where, "must be an object of servo ID to value, like {\"3\": 7500}");
    ServoValues values;
    for (const auto& [key, value] : object.items()) {
        const auto id = IdOfKey(key);
        if (!id)
            RefuseIdKey(where + "." + Quoted(key));
        values[*id] = WholeNumber(value, where + "." + key);
    }
    return values;
}

Ease ReadEase(const Json& value, const std::string& where)
{
    if (value == "linear")
        return Ease::Linear;
    if (value == "smooth")
        return Ease::Smooth;
    Refuse(where, Quoted(value) + " is no ease (linear or smooth)");
}

MotionFrame ReadFrame(const Json& object, const std::string& where)
{
    if (!object.is_object())
        Refuse(where, "must be an object");
    RefuseUnknownMembers(object, {"name", "duration_ms", "positions", "speed", "stretch", "ease"}, where);
    MotionFrame frame;
    if (const auto name = object.find("name"); name != object.end()) {
        if (!name->is_string())
            Refuse(where + ": name", "must be a string");
        frame.name = name->get<std::string>();
    }
    frame.durationMs = WholeNumber(Member(object, "duration_ms", where), where + ": duration_ms");
    frame.positions = ReadServoValues(Member(object, "positions", where), where + ": positions");
    if (const auto speed = object.find("speed"); speed != object.end())
        frame.speed = ReadServoValues(*speed, where + ": speed");
    if (const auto stretch = object.find("stretch"); stretch != object.end())
        frame.stretch = ReadServoValues(*stretch, where + ": stretch");
    if (const auto ease = object.find("ease"); ease != object.end())
        frame.ease = ReadEase(*ease, where + ": ease");
    return frame;
}

std::string RangeProblem(int value, int low, int high)
{
    return std::to_string(value) + " is outside " + std::to_string(low) + ".." + std::to_string(high);
}

std::optional<std::string> CheckLiveValues(const ServoValues& values, const std::string& where,
                                           const ServoValues& servos)
{
    for (const auto& [id, value] : values) {
        const std::string field = where + "." + std::to_string(id);
        if (!servos.contains(id))
            return field + ": servo " + std::to_string(id) + " is not in the first frame";
        if (value < 0 || value > kLargestLiveValue)
            return field + ": " + RangeProblem(value, 0, kLargestLiveValue);
    }
    return std::nullopt;
}

Json ServoValuesJson(const ServoValues& values)
{
    Json object = Json::object();
    for (const auto& [id, value] : values)
        object[std::to_string(id)] = value;
    return object;
}

}  // namespace

std::vector<int> Motion::ServoIds() const
{
    std::vector<int> ids;
    if (!frames.empty())
        for (const auto& [id, position] : frames.front().positions)
            ids.push_back(id);
    return ids;
}

std::string FrameNaming(std::size_t index, const std::string& name)
{
    const std::string number = "frame " + std::to_string(index + 1);
    return name.empty() ? number : number + " (\"" + files::Excerpt(name) + "\")";
}

std::string FrameNaming(const Motion& motion, std::size_t index)
{
    return FrameNaming(index, motion.frames[index].name);
}

std::optional<std::string> CheckFrame(const MotionFrame& frame, std::size_t index, const ServoValues& servos)
{
    const std::string where = FrameNaming(index, frame.name) + ": ";
    if (frame.durationMs <= 0)
        return where + "duration_ms: " + std::to_string(frame.durationMs) + " must be above 0";
    if (frame.positions.empty() && index == 0)
        return where + "positions: the first frame lists every servo of the motion, and lists none";
    const ServoValues& first = index == 0 ? frame.positions : servos;
    for (const auto& [id, position] : frame.positions) {
        const std::string field = where + "positions." + std::to_string(id);
        if (id < 0 || id > kLargestId)
            return field + ": a servo ID is 0..31";
        if (!first.contains(id))
            return field + ": servo " + std::to_string(id) + " is not in the first frame";
        if (position == kFreeRequest)
            return field + ": 0 is the free request, never a target (a position is 1..16383)";
        if (position < 1 || position > kLargestTarget)
            return field + ": " + RangeProblem(position, 1, kLargestTarget);
    }
    if (auto problem = CheckLiveValues(frame.speed, where + "speed", first))
        return problem;
    return CheckLiveValues(frame.stretch, where + "stretch", first);
}

const char* EaseName(Ease ease) { return ease == Ease::Smooth ? "smooth" : "linear"; }

std::optional<std::string> CheckMotion(const Motion& motion)
{
    if (!RateCodeOf(motion.rate))
        return "rate: " + std::to_string(motion.rate) + " bit/s is none of 115200, 625000 or 1250000";
    for (const auto& [id, label] : motion.labels)
        if (id < 0 || id > kLargestId)
            return "servos." + std::to_string(id) + ": a servo ID is 0..31";
    for (std::size_t index = 0; index < motion.frames.size(); ++index)
        if (auto problem = CheckFrame(motion.frames[index], index, motion.frames.front().positions))
            return problem;
    return std::nullopt;
}

Motion ParseMotion(const std::string& text)
{
    Json root;
    try {
        root = Json::parse(text, ParseGuard());
    } catch (const Json::exception& error) {
        // A syntax error, or a number beyond a double ("1e400").
        throw MotionError("not JSON: " + files::Excerpt(error.what(), kLongestParseMessage));
    }
    if (!root.is_object())
        throw MotionError("not a motion: the file must hold one JSON object");
    RefuseUnknownMembers(root, {"torvane_motion", "rate", "servos", "frames"}, "");
    const int version = WholeNumber(Member(root, "torvane_motion", "motion"), "torvane_motion");
    if (version != kMotionVersion)
        Refuse("torvane_motion", "unknown version " + std::to_string(version) + " (this program reads " +
                                         std::to_string(kMotionVersion) + ")");
    Motion motion;
    motion.rate = WholeNumber(Member(root, "rate", "motion"), "rate");
    if (const auto servos = root.find("servos"); servos != root.end()) {
        if (!servos->is_object())
            Refuse("servos", "must be an object of servo ID to label, like {\"3\": \"left knee\"}");
        for (const auto& [key, label] : servos->items()) {
            const auto id = IdOfKey(key);
            if (!id)
                RefuseIdKey("servos." + Quoted(key));
            if (!label.is_string())
                Refuse("servos." + key, "a label must be a string");
            motion.labels[*id] = label.get<std::string>();
        }
    }
    const Json& frames = Member(root, "frames", "motion");
    if (!frames.is_array())
        Refuse("frames", "must be a list of frames");
    for (std::size_t index = 0; index < frames.size(); ++index) {
        const Json& frame = frames[index];
        const bool named = frame.is_object() && frame.contains("name") && frame["name"].is_string();
        motion.frames.push_back(ReadFrame(frame, FrameNaming(index, named ? frame["name"].get<std::string>() : "")));
    }
    if (auto problem = CheckMotion(motion))
        throw MotionError(*problem);
    return motion;
}

std::string MotionText(const Motion& motion)
{
    Json root = {{"torvane_motion", kMotionVersion}, {"rate", motion.rate}};
    if (!motion.labels.empty()) {
        Json labels = Json::object();
        for (const auto& [id, label] : motion.labels)
            labels[std::to_string(id)] = label;
        root["servos"] = labels;
    }
    Json frames = Json::array();
    for (const MotionFrame& frame : motion.frames) {
        Json object = Json::object();
        if (!frame.name.empty())
            object["name"] = frame.name;
        object["duration_ms"] = frame.durationMs;
        object["positions"] = ServoValuesJson(frame.positions);
        if (!frame.speed.empty())
            object["speed"] = ServoValuesJson(frame.speed);
        if (!frame.stretch.empty())
            object["stretch"] = ServoValuesJson(frame.stretch);
        if (frame.ease != Ease::Linear)
            object["ease"] = EaseName(frame.ease);
        frames.push_back(object);
    }
    root["frames"] = frames;
    // Names come from users: an invalid UTF-8 byte is replaced rather than failing the save.
    return root.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

Motion LoadMotion(const std::filesystem::path& path)
{
    std::string text;
    try {
        text = files::ReadWholeFile(path);
    } catch (const files::FileError& error) {
        throw MotionError(error.what(), error.SystemError());
    }
    if (text.empty())
        throw MotionError(path.string() + ": no such file, or it is empty");
    try {
        return ParseMotion(text);
    } catch (const MotionError& error) {
        throw MotionError(path.string() + ": " + error.what(), error.SystemError());
    }
}

void SaveMotion(const std::filesystem::path& path, const Motion& motion)
{
    if (auto problem = CheckMotion(motion))
        throw MotionError(path.string() + ": not saved: " + *problem);
    try {
        files::ReplaceWholeFile(path, MotionText(motion));
    } catch (const files::FileError& error) {
        throw MotionError(error.what(), error.SystemError());
    }
}

void CheckSavable(const std::filesystem::path& path)
{
    try {
        files::CheckReplaceable(path);
    } catch (const files::FileError& error) {
        throw MotionError(error.what(), error.SystemError());
    }
}

std::string ServoValuesText(const ServoValues& values)
{
    std::string text;
    for (const auto& [id, value] : values)
        text += (text.empty() ? "" : " ") + std::to_string(id) + "=" + std::to_string(value);
    return text;
}

std::string NothingLetGo(const std::string& problem) { return problem + "; no servo was let go"; }

std::string PoseNotSaved(const std::string& problem, const ServoValues& pose)
{
    return problem + "; the servos are free and were at " + ServoValuesText(pose) + " (not saved)";
}

}  // namespace torvane::servo::motion
