/*
 * Reads, checks and writes motions whose frames give raw targets by servo ID, and words the
 * messages about them. Parsing settles the shape of the JSON and the type of each value;
 * CheckMotion then settles ranges and how frames relate, and it runs again before a save, so both
 * directions keep one set of rules. MotionText writes what ParseMotion reads, leaving out empty
 * optional fields and a linear ease. FrameNaming and EaseName serve the motions by joint name as
 * well.
 */
#include "servo/motion/MotionFile.h"

#include "MotionJson.h"
#include "files/FileBytes.h"
#include "files/PrintableText.h"
#include "servo/Frames.h"
#include "servo/RateTable.h"

namespace torvane::motion {

using servo::kLargestLiveValue;
using servo::kLargestTarget;

namespace {

using json::Json;
using json::Member;
using json::Quoted;
using json::Refuse;
using json::WholeNumber;

// The messages below spell out 0..31 as text, so a change here must reach them too.
constexpr int kLargestId = 31;
constexpr int kLargestLiveValue = 127;

// A servo ID as a key: the plain number, so that "5", "05" and "-0" cannot
// name one servo twice.
std::optional<int> IdOfKey(const std::string& key)
{
    // Compares against the 32 valid spellings instead of converting the key, so "+5", "5 " and a
    // number too long for an int simply match nothing.
    for (int id = 0; id <= kLargestId; ++id)
        if (key == std::to_string(id))
            return id;
    return std::nullopt;
}

// Refuse throws, so this never returns, and callers may read the optional ID after their check
// without a branch of their own.
[[noreturn]] void RefuseIdKey(const std::string& where)
{
    Refuse(where, "a servo ID is 0..31, written without sign or leading zero");
}

// Serves positions, speed and stretch alike, so no range is applied here: which one holds depends
// on the field, and CheckFrame knows it.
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

MotionFrame ReadFrame(const Json& object, const std::string& where)
{
    if (!object.is_object())
        Refuse(where, "must be an object");
    json::RefuseUnknownMembers(object, {"name", "duration_ms", "positions", "speed", "stretch", "ease"}, where);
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
        frame.ease = json::ReadEase(*ease, where + ": ease");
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

// Counts frames from 1 for the reader: index 1 with the name step gives frame 2 ("step"), and an
// empty name gives just frame 2.
std::string FrameNaming(std::size_t index, const std::string& name)
{
    const std::string number = "frame " + std::to_string(index + 1);
    return name.empty() ? number : number + " (\"" + files::Excerpt(name) + "\")";
}

std::string FrameNaming(const Motion& motion, std::size_t index)
{
    return FrameNaming(index, motion.frames[index].name);
}

// A frame is judged against the first frame's positions, passed as `servos`; frame 0 is judged
// against its own, and `servos` is then not used. Later frames may list fewer servos, or none.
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
        // IdOfKey already holds parsed files to this; the check is for motions built in the
        // program, where the key may be another number.
        if (id < 0 || id > kLargestId)
            return field + ": a servo ID is 0..31";
        if (!first.contains(id))
            return field + ": servo " + std::to_string(id) + " is not in the first frame";
        // Comes before the range check, which would refuse 0 as well but could not say why 0 is
        // special.
        if (position == servo::kFreeRequest)
            return field + ": 0 is the free request, never a target (a position is 1..16383)";
        if (position < 1 || position > kLargestTarget)
            return field + ": " + RangeProblem(position, 1, kLargestTarget);
    }
    if (auto problem = CheckLiveValues(frame.speed, where + "speed", first))
        return problem;
    return CheckLiveValues(frame.stretch, where + "stretch", first);
}

// ReadEase must know each word given here, or a saved file cannot be read back. Whatever is not
// Smooth becomes "linear", though both writers leave a Linear ease out.
const char* EaseName(Ease ease) { return ease == Ease::Smooth ? "smooth" : "linear"; }

std::optional<std::string> CheckMotion(const Motion& motion)
{
    if (!servo::RateCodeOf(motion.rate))
        return "rate: " + std::to_string(motion.rate) + " bit/s is none of 115200, 625000 or 1250000";
    // Labels are held to the ID range and no more: a label may belong to a servo that no frame
    // lists.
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
    const Json root = json::ParseObject(text);
    // Runs before the version check, so a file of another version with fields of its own is
    // refused for the first such field, not for its version.
    json::RefuseUnknownMembers(root, {"torvane_motion", "rate", "servos", "frames"}, "");
    json::ReadVersion(root);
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
        motion.frames.push_back(ReadFrame(frames[index], FrameNaming(index, json::FrameNameOf(frames[index]))));
    }
    // Ranges and the tie to the first frame are judged once all frames are in; a motion that fails
    // never leaves this function.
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
        // Written even when empty, since ReadFrame demands the field and a later frame may have no
        // positions.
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
    return json::Text(root);
}

Motion LoadMotion(const std::filesystem::path& path)
{
    return json::ParseNamingPath(path, json::ReadText(path), ParseMotion);
}

void SaveMotion(const std::filesystem::path& path, const Motion& motion)
{
    if (auto problem = CheckMotion(motion))
        throw MotionError(path.string() + ": not saved: " + *problem);
    try {
        files::ReplaceWholeFile(path, MotionText(motion));
    } catch (const files::FileError& error) {
        // The system error goes along with the text, so a caller still has the cause and not just
        // its wording.
        throw MotionError(error.what(), error.SystemError());
    }
}

// Takes the path alone, so a caller can learn of a file problem before it has a motion to save;
// the failure is thrown in the form SaveMotion uses.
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
    // Servo 3 at 7500 and servo 5 at 8000 give "3=7500 5=8000"; no values give an empty text.
    for (const auto& [id, value] : values)
        text += (text.empty() ? "" : " ") + std::to_string(id) + "=" + std::to_string(value);
    return text;
}

std::string NothingLetGo(const std::string& problem) { return problem + "; no servo was let go"; }

// The wording says that the servos are free, so this belongs after they were let go, as
// NothingLetGo belongs before.
std::string PoseNotSaved(const std::string& problem, const ServoValues& pose)
{
    return json::PoseNotSavedText(problem, ServoValuesText(pose));
}

}  // namespace torvane::motion
