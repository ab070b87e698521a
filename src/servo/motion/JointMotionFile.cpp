/*
 * Reads, checks and writes motions whose frames give angles in degrees by joint name. Text goes
 * through json::ParseObject, then field by field into a JointMotion, and CheckJointMotion judges
 * the result as a whole; saving runs that same check first. The first frame fixes the set of
 * joints, and later frames may name just those. ParseAnyMotion picks between this form and the one
 * by servo ID. The Check functions return a problem as text or nullopt, while parsing and saving
 * throw it as MotionError.
 */
#include "servo/motion/JointMotionFile.h"

#include <algorithm>
#include <cmath>

#include "MotionJson.h"
#include "files/FileBytes.h"
#include "servo/Angles.h"

namespace torvane::motion {

using servo::AngleText;

namespace {

using json::Json;
using json::Member;
using json::Refuse;

constexpr int kLargestLiveValue = 127;

std::string Named(const std::string& key) { return json::Quoted(key); }

std::string CheckedJoint(const std::string& key, const std::string& where)
{
    // The key is still arbitrary text here, so the message takes it through Named; once it has
    // passed, callers put it into their messages as it is.
    if (!IsJointName(key))
        Refuse(where + "." + Named(key),
               "a joint name is a-z, then a-z, 0-9 or _, at most " + std::to_string(kLongestJointName) + " characters");
    return key;
}

JointAngles ReadAngles(const Json& object, const std::string& where)
{
    if (!object.is_object())
        Refuse(where, "must be an object of joint name to degrees, like {\"left_knee\": -30}");
    JointAngles angles;
    for (const auto& [key, value] : object.items()) {
        const std::string joint = CheckedJoint(key, where);
        if (!value.is_number())
            Refuse(where + "." + joint, "must be a number of degrees, not " + json::Quoted(value));
        angles[joint] = value.get<double>();
    }
    return angles;
}

JointValues ReadValues(const Json& object, const std::string& where)
{
    if (!object.is_object())
        Refuse(where, "must be an object of joint name to value, like {\"left_knee\": 60}");
    JointValues values;
    for (const auto& [key, value] : object.items()) {
        const std::string joint = CheckedJoint(key, where);
        // WholeNumber takes 60 but refuses 60.0, which the JSON parse holds as a floating-point
        // number. The limit of 0..127 waits for CheckLiveValues.
        values[joint] = json::WholeNumber(value, where + "." + joint);
    }
    return values;
}

JointFrame ReadFrame(const Json& object, const std::string& where)
{
    if (!object.is_object())
        Refuse(where, "must be an object");
    json::RefuseUnknownMembers(object, {"name", "duration_ms", "positions_deg", "speed", "stretch", "ease"}, where);
    JointFrame frame;
    frame.name = json::FrameNameOf(object);
    // FrameNameOf gives an empty name for one that is no string, so without this check a name of 5
    // would be dropped unseen.
    if (object.contains("name") && !object["name"].is_string())
        Refuse(where + ": name", "must be a string");
    frame.durationMs = json::WholeNumber(Member(object, "duration_ms", where), where + ": duration_ms");
    frame.positionsDeg = ReadAngles(Member(object, "positions_deg", where), where + ": positions_deg");
    if (const auto speed = object.find("speed"); speed != object.end())
        frame.speed = ReadValues(*speed, where + ": speed");
    if (const auto stretch = object.find("stretch"); stretch != object.end())
        frame.stretch = ReadValues(*stretch, where + ": stretch");
    if (const auto ease = object.find("ease"); ease != object.end())
        frame.ease = json::ReadEase(*ease, where + ": ease");
    return frame;
}

std::optional<std::string> CheckLiveValues(const JointValues& values, const std::string& where,
                                           const JointAngles& joints)
{
    for (const auto& [joint, value] : values) {
        const std::string field = where + "." + Named(joint);
        // A joint needs a place in the first frame, not in this frame's own positions: a frame may
        // set a joint's speed without giving it an angle.
        if (!joints.contains(joint))
            return field + ": " + Named(joint) + " is not in the first frame";
        if (value < 0 || value > kLargestLiveValue)
            return field + ": " + std::to_string(value) + " is outside 0.." + std::to_string(kLargestLiveValue);
    }
    return std::nullopt;
}

template <class Values>
Json ValuesJson(const Values& values)
{
    // Starts as an empty object, not the null of a plain Json, so that a later frame without
    // positions is written as {} and ReadAngles takes it back.
    Json object = Json::object();
    for (const auto& [joint, value] : values)
        object[joint] = value;
    return object;
}

}  // namespace

// Compares plain ASCII ranges, so capitals, accents and hyphens fail: left_knee2 passes, Left_knee
// and 2nd_knee do not.
bool IsJointName(const std::string& name)
{
    if (name.empty() || name.size() > kLongestJointName || name[0] < 'a' || name[0] > 'z')
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

std::vector<std::string> JointMotion::Joints() const
{
    std::vector<std::string> joints;
    if (!frames.empty())
        for (const auto& [joint, degrees] : frames.front().positionsDeg)
            joints.push_back(joint);
    return joints;
}

// Returns the first problem found with its place in front, such as "frame 2: speed.left_knee: 130
// is outside 0..127". `joints` is the first frame's positions; for index 0 it is not used, as that
// frame is measured against itself.
std::optional<std::string> CheckJointFrame(const JointFrame& frame, std::size_t index, const JointAngles& joints)
{
    const std::string where = FrameNaming(index, frame.name) + ": ";
    if (frame.durationMs <= 0)
        return where + "duration_ms: " + std::to_string(frame.durationMs) + " must be above 0";
    if (frame.positionsDeg.empty() && index == 0)
        return where + "positions_deg: the first frame lists every joint of the motion, and lists none";
    const JointAngles& first = index == 0 ? frame.positionsDeg : joints;
    for (const auto& [joint, degrees] : frame.positionsDeg) {
        const std::string field = where + "positions_deg." + Named(joint);
        if (!IsJointName(joint))
            return field + ": no joint name";
        if (!first.contains(joint))
            return field + ": " + Named(joint) + " is not in the first frame";
        // A parsed file cannot hold such a number, but a motion built in the program can hold NaN
        // or infinity, which JSON has no way to write.
        if (!std::isfinite(degrees))
            return field + ": " + AngleText(degrees) + " is no angle in degrees";
    }
    if (auto problem = CheckLiveValues(frame.speed, where + "speed", first))
        return problem;
    return CheckLiveValues(frame.stretch, where + "stretch", first);
}

std::optional<std::string> CheckJointMotion(const JointMotion& motion)
{
    if (motion.robot.empty())
        return std::string("robot: the name of the robot the motion is for, as its robot file gives it");
    // front() is read inside the loop, so a motion without frames never reaches it and passes.
    for (std::size_t index = 0; index < motion.frames.size(); ++index)
        if (auto problem = CheckJointFrame(motion.frames[index], index, motion.frames.front().positionsDeg))
            return problem;
    return std::nullopt;
}

JointMotion ParseJointMotion(const std::string& text)
{
    const Json root = json::ParseObject(text);
    // Asked before RefuseUnknownMembers, which would refuse it too, but just as an unknown field.
    if (root.contains("rate"))
        Refuse("rate", "a motion by joint names has no rate: each line has the robot's");
    json::RefuseUnknownMembers(root, {"torvane_motion", "robot", "frames"}, "");
    json::ReadVersion(root);
    JointMotion motion;
    const Json& robot = Member(root, "robot", "motion");
    if (!robot.is_string())
        Refuse("robot", "must be the robot's name, not " + json::Quoted(robot));
    motion.robot = robot.get<std::string>();
    const Json& frames = Member(root, "frames", "motion");
    if (!frames.is_array())
        Refuse("frames", "must be a list of frames");
    // The name is read ahead of the frame so that a refusal inside ReadFrame can already give it;
    // FrameNameOf takes even an entry that is no object.
    for (std::size_t index = 0; index < frames.size(); ++index)
        motion.frames.push_back(ReadFrame(frames[index], FrameNaming(index, json::FrameNameOf(frames[index]))));
    if (auto problem = CheckJointMotion(motion))
        throw MotionError(*problem);
    return motion;
}

std::string JointMotionText(const JointMotion& motion)
{
    Json root = {{"torvane_motion", kMotionVersion}, {"robot", motion.robot}};
    Json frames = Json::array();
    for (const JointFrame& frame : motion.frames) {
        Json object = Json::object();
        // The fields left out here are ones ReadFrame treats as optional; duration_ms and
        // positions_deg are written each time because it demands them.
        if (!frame.name.empty())
            object["name"] = frame.name;
        object["duration_ms"] = frame.durationMs;
        object["positions_deg"] = ValuesJson(frame.positionsDeg);
        if (!frame.speed.empty())
            object["speed"] = ValuesJson(frame.speed);
        if (!frame.stretch.empty())
            object["stretch"] = ValuesJson(frame.stretch);
        if (frame.ease != Ease::Linear)
            object["ease"] = EaseName(frame.ease);
        frames.push_back(object);
    }
    root["frames"] = frames;
    return json::Text(root);
}

AnyMotion ParseAnyMotion(const std::string& text)
{
    const Json root = json::ParseObject(text);
    // The robot field alone decides. A file with both robot and rate goes to ParseJointMotion and
    // is refused there for its rate; one with neither goes to ParseMotion, which demands a rate.
    if (root.contains("robot"))
        return ParseJointMotion(text);
    return ParseMotion(text);
}

AnyMotion LoadAnyMotion(const std::filesystem::path& path)
{
    return json::ParseNamingPath(path, json::ReadText(path), ParseAnyMotion);
}

JointMotion LoadJointMotion(const std::filesystem::path& path)
{
    return json::ParseNamingPath(path, json::ReadText(path), ParseJointMotion);
}

void SaveJointMotion(const std::filesystem::path& path, const JointMotion& motion)
{
    // Checked before the file is touched, so a motion that ParseJointMotion would refuse leaves
    // the old file as it was.
    if (auto problem = CheckJointMotion(motion))
        throw MotionError(path.string() + ": not saved: " + *problem);
    try {
        files::ReplaceWholeFile(path, JointMotionText(motion));
    } catch (const files::FileError& error) {
        throw MotionError(error.what());
    }
}

std::string JointAnglesText(const JointAngles& angles)
{
    std::string text;
    for (const auto& [joint, degrees] : angles)
        text += (text.empty() ? "" : " ") + joint + "=" + AngleText(degrees);
    return text;
}

// The pose goes into the message itself, so the angles can still be read off when no file holds
// them.
std::string PoseNotSaved(const std::string& problem, const JointAngles& pose)
{
    return json::PoseNotSavedText(problem, JointAnglesText(pose));
}

}  // namespace torvane::motion
