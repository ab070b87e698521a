/*
 * Converts calibrations to and from JSON text and decides which of them fit a robot.
 * ParseCalibration checks the structure strictly through CalibrationReader, and what it refuses
 * becomes a CalibrationError with the file and the dotted path of the field. CalibrationText
 * writes the same fields that the reader demands. ApplyCalibration then compares the servo
 * identity stored with each joint to the one in the robot file, so a calibration is not used on a
 * different servo. The file path serves only for messages here; reading and saving are left to the
 * caller.
 */
#include "robot/CalibrationFile.h"

#include <nlohmann/json.hpp>

#include <time.h>

#include <algorithm>
#include <initializer_list>
#include <set>

#include "servo/Frames.h"
#include "servo/RateTable.h"

namespace torvane::robot {
namespace {

namespace fs = std::filesystem;
// Ordered: the file keeps its fields in the order people read them.
using Json = nlohmann::ordered_json;

// Must agree with what Joint reads and CalibrationText writes: a field that is written but not
// listed here would be refused as unknown on the next load.
constexpr const char* kJointFields[] = {"zero", "low", "high", "when", "robot", "line", "id", "rate"};

class CalibrationReader {
public:
    explicit CalibrationReader(fs::path file) : file_(std::move(file)) {}

    // Being noreturn, it lets the checks below use a value right after a refusal without a return
    // on the failing path.
    [[noreturn]] void Refuse(const std::string& field, const std::string& why) const
    {
        throw CalibrationError(file_, field, why);
    }

    // The text as JSON, a key given twice in one object refused (the parser
    // itself would keep the last silently).
    Json Parse(const std::string& text) const
    {
        // One set of keys per nesting depth. The parser reports an object's start at the depth
        // outside it and its keys one deeper, so the root starts at 0 and its keys come at 1.
        std::vector<std::set<std::string>> keysAtDepth;
        const auto refuseRepeats = [&](int depth, Json::parse_event_t event, Json& parsed) {
            const auto level = static_cast<std::size_t>(depth);
            if (event == Json::parse_event_t::object_start) {
                keysAtDepth.resize(std::max(keysAtDepth.size(), level + 2));
                // Cleared at each object's start, so only repeats within one object count. Two
                // joints may both have "zero" at depth 3, because the second joint's start empties
                // that set.
                keysAtDepth[level + 1].clear();
            } else if (event == Json::parse_event_t::key && level < keysAtDepth.size() &&
                       !keysAtDepth[level].insert(parsed.get<std::string>()).second) {
                Refuse("", "\"" + parsed.get<std::string>() + "\" is given twice in one object");
            }
            // Keeps the element; false would make the parser drop it from the result.
            return true;
        };
        try {
            // A refusal from the callback is a std::runtime_error, not a Json::exception, so it
            // passes the catch below with its own message.
            return Json::parse(text, refuseRepeats);
        } catch (const Json::exception& error) {
            Refuse("", std::string("not JSON: ") + error.what());
        }
    }

    // Refusing unknown keys exposes a misspelt field by its path, such as joints.elbow.zeroo,
    // instead of ignoring it.
    void RefuseUnknown(const Json& object, const std::string& field, const std::vector<std::string>& known) const
    {
        for (const auto& [key, value] : object.items())
            if (std::find(known.begin(), known.end(), key) == known.end())
                Refuse(field.empty() ? key : field + "." + key, "unknown field");
    }

    // Returns a reference into the object, so the parsed JSON must stay alive while it is used.
    const Json& Member(const Json& object, const std::string& key, const std::string& field) const
    {
        const auto found = object.find(key);
        if (found == object.end())
            Refuse(field, "is missing");
        return *found;
    }

    // Accepts 7500 but not 7500.0, which JSON parses as a floating-point number.
    int Integer(const Json& value, const std::string& field, int low, int high) const
    {
        if (!value.is_number_integer())
            Refuse(field, "must be a whole number, not " + value.dump());
        // Compared as long long before it is narrowed: 4294967297 would become 1 as a 32-bit int
        // and pass, but here it is refused.
        const auto number = value.get<long long>();
        if (number < low || number > high)
            Refuse(field, std::to_string(number) + " is outside " + std::to_string(low) + ".." + std::to_string(high));
        return static_cast<int>(number);
    }

    std::string Text(const Json& value, const std::string& field) const
    {
        if (!value.is_string() || value.get<std::string>().empty())
            Refuse(field, "must be text, not " + value.dump());
        return value.get<std::string>();
    }

    // The field argument is the joint's path, such as joints.elbow, and is put before each key in
    // the messages. The first problem found ends the reading.
    JointCalibration Joint(const Json& object, const std::string& field) const
    {
        if (!object.is_object())
            Refuse(field, "must be an object");
        RefuseUnknown(object, field, {std::begin(kJointFields), std::end(kJointFields)});
        const auto integer = [&](const char* key, int low, int high) {
            return Integer(Member(object, key, field + "." + key), field + "." + key, low, high);
        };
        JointCalibration joint;
        joint.zero = integer("zero", 1, servo::kLargestTarget);
        joint.low = integer("low", 1, servo::kLargestTarget);
        joint.high = integer("high", 1, servo::kLargestTarget);
        // Also ensures that low is not above high. Equal values pass, so a joint with zero, low
        // and high all at 7500 is accepted.
        if (joint.low > joint.zero || joint.zero > joint.high)
            Refuse(field + ".zero", "zero " + std::to_string(joint.zero) + " is outside its range " +
                                            std::to_string(joint.low) + ".." + std::to_string(joint.high));
        joint.when = Text(Member(object, "when", field + ".when"), field + ".when");
        if (!IsUtcTimestamp(joint.when))
            Refuse(field + ".when", "\"" + joint.when + "\" is no UTC time like 2024-05-01T10:00:00Z");
        joint.servo.robot = Text(Member(object, "robot", field + ".robot"), field + ".robot");
        joint.servo.line = Text(Member(object, "line", field + ".line"), field + ".line");
        joint.servo.id = integer("id", 0, servo::kHighestId);
        joint.servo.bitRate = integer("rate", 0, servo::kRateTable.back().bitsPerSecond);
        // The range above only bounds the number; a value between the table's rates, such as
        // 200000, is refused by this lookup.
        if (!servo::RateCodeOf(joint.servo.bitRate))
            Refuse(field + ".rate",
                   std::to_string(joint.servo.bitRate) + " bit/s is none of 115200, 625000 or 1250000");
        return joint;
    }

private:
    // Checks the places of digits and separators, not whether the date exists in the calendar.
    static bool IsUtcTimestamp(const std::string& text)
    {
        static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:ddZ";
        if (text.size() != kShape.size())
            return false;
        // A 'd' in the shape stands for a digit and other characters must match exactly. The size
        // check above keeps both indexes in range.
        for (std::size_t i = 0; i < text.size(); ++i)
            if (kShape[i] == 'd' ? (text[i] < '0' || text[i] > '9') : text[i] != kShape[i])
                return false;
        return true;
    }

    fs::path file_;
};

std::string AddressText(const ServoIdentity& servo)
{
    return "servo " + std::to_string(servo.id) + " at " + std::to_string(servo.bitRate) + " bit/s on line " +
           servo.line;
}

// Gives, for example, "arm.json: joints.elbow.zero: is missing"; an empty field, used for problems
// of the whole file, is left out.
std::string MessageOf(const fs::path& file, const std::string& field, const std::string& why)
{
    return file.string() + ": " + (field.empty() ? "" : field + ": ") + why;
}

}  // namespace

// The base class is initialised before the members, so the message is built while file and field
// still hold their values; the moves come after it.
CalibrationError::CalibrationError(fs::path file, std::string field, const std::string& why)
    : std::runtime_error(MessageOf(file, field, why)), file_(std::move(file)), field_(std::move(field))
{}

Calibrations ParseCalibration(const std::string& text, const fs::path& file)
{
    const CalibrationReader read(file);
    const Json root = read.Parse(text);
    if (!root.is_object())
        read.Refuse("", "not a calibration file: it must hold one JSON object");
    // The version is checked before unknown fields, so a file in another format is refused for its
    // version and not for a field this program does not know.
    const Json& version = read.Member(root, "torvane_calibration", "torvane_calibration");
    // The number is fetched only once it is known to be an integer; on text, get would throw a
    // Json exception that is not caught here.
    if (!version.is_number_integer() || version.get<long long>() != kCalibrationVersion)
        read.Refuse("torvane_calibration", "unknown version " + version.dump() + " (this program reads " +
                                                   std::to_string(kCalibrationVersion) + ")");
    read.RefuseUnknown(root, "", {"torvane_calibration", "joints"});
    const Json& joints = read.Member(root, "joints", "joints");
    if (!joints.is_object())
        read.Refuse("joints", "must be an object of joint name to calibration");
    Calibrations calibrations;
    // Repeated names were already refused in Parse, so no entry overwrites another. An empty
    // object gives an empty result.
    for (const auto& [name, joint] : joints.items()) {
        if (!IsJointName(name))
            read.Refuse("joints." + name, "no joint name");
        calibrations[name] = read.Joint(joint, "joints." + name);
    }
    return calibrations;
}

std::string CalibrationText(const Calibrations& calibrations)
{
    // Starts as an object so that no calibrations are written as {}; a default Json would be null,
    // which ParseCalibration refuses.
    Json joints = Json::object();
    // The library makes an object of a list whose elements are all pairs starting with a string;
    // anything else in it would turn the joint into an array.
    for (const auto& [name, joint] : calibrations)
        joints[name] = {{"zero", joint.zero},   {"low", joint.low},           {"high", joint.high},
                        {"when", joint.when},   {"robot", joint.servo.robot}, {"line", joint.servo.line},
                        {"id", joint.servo.id}, {"rate", joint.servo.bitRate}};
    const Json root = {{"torvane_calibration", kCalibrationVersion}, {"joints", joints}};
    // A robot's name comes from its user: an invalid UTF-8 byte is replaced rather than failing the save.
    return root.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Drops fractions of a second and gives the shape that IsUtcTimestamp accepts: 1714557600 seconds
// after the epoch becomes 2024-05-01T10:00:00Z.
std::string UtcTimestamp(std::chrono::system_clock::time_point when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    // The text takes 20 characters and a terminating zero for a four-digit year.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// The joint's line must be declared in the robot file, because the result of LineNamed is
// dereferenced unchecked.
ServoIdentity IdentityOf(const RobotFile& robot, const JointDeclaration& joint)
{
    return {robot.name, joint.line, joint.id, robot.LineNamed(joint.line)->bitRate};
}

// Goes by the robot's joints: one without an entry appears in neither result, and an entry for a
// joint the robot lacks is passed over without a message.
AppliedCalibration ApplyCalibration(const RobotFile& robot, const Calibrations& calibrations)
{
    AppliedCalibration result;
    for (const JointDeclaration& joint : robot.joints) {
        const auto entry = calibrations.find(joint.name);
        if (entry == calibrations.end())
            continue;
        const ServoIdentity now = IdentityOf(robot, joint);
        const ServoIdentity& then = entry->second.servo;
        // Compared first because AddressText does not show the robot's name; a difference in the
        // name alone would otherwise print two identical addresses.
        if (then.robot != now.robot)
            result.notApplied.push_back(joint.name + ": calibrated for the robot \"" + then.robot + "\", not \"" +
                                        now.robot + "\": not applied");
        else if (then != now)
            result.notApplied.push_back(joint.name + ": calibrated as " + AddressText(then) +
                                        ", but the robot file has it as " + AddressText(now) + ": not applied");
        else
            result.applied[joint.name] = entry->second;
    }
    return result;
}

}  // namespace torvane::robot
