/*
 * Reads a robot file from YAML into a RobotFile and stops at the first fault with an error that
 * carries the file, line and field. The text is size-checked and parsed into nodes; RobotReader
 * walks these, and its FieldReader checks single values. The order of the walk matters. The
 * version comes first, so a file of another version is refused for that and not for a field
 * unknown here. Lines come before joints, which must name one, and joints before the rest angles,
 * which are checked against their limits.
 */
#include "robot/RobotFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "CheckedFileRead.h"
#include "StrictYaml.h"
#include "servo/Frames.h"
#include "servo/RateTable.h"
#include "servo/motion/JointMotionFile.h"

namespace torvane::robot {
namespace {

namespace fs = std::filesystem;
using Kind = YamlNode::Kind;

std::string Joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Quoted text keeps its quotes in a message, so the text "3" can be told from the number 3.
std::string Shown(const YamlNode& node)
{
    switch (node.kind) {
    case Kind::Null:
        return "nothing";
    case Kind::Sequence:
        return "a list";
    case Kind::Map:
        return "a map";
    case Kind::Scalar:
        break;
    }
    return node.plain ? node.text : "\"" + node.text + "\"";
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// -?(0|[1-9][0-9]*): how people write a whole number, and nothing YAML 1.1
// would read another way (03 is octal there).
bool IsPlainInteger(const std::string& text)
{
    // Steps over a minus sign. Both an empty text and a lone "-" leave no digits and are refused
    // on the next line.
    const std::size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    if (start == text.size() || !std::all_of(text.begin() + start, text.end(), IsDigit))
        return false;
    // A leading zero is allowed only as the sole digit: 0 and -0 pass, 03 and -03 do not.
    return text[start] != '0' || text.size() == start + 1;
}

// A plain integer, optionally with decimals: -90, 12.5.
bool IsPlainNumber(const std::string& text)
{
    const std::size_t point = text.find('.');
    if (point == std::string::npos)
        return IsPlainInteger(text);
    // 12.5 splits into 12 and 5. A text like "12." fails for its empty decimals, ".5" for its
    // empty whole part, and "1.2.5" because its second point is no digit.
    const std::string decimals = text.substr(point + 1);
    return IsPlainInteger(text.substr(0, point)) && !decimals.empty() &&
           std::all_of(decimals.begin(), decimals.end(), IsDigit);
}

std::size_t CharacterCount(const std::string& text)
{
    // Counts UTF-8 characters by leaving out continuation bytes, which have the form 10xxxxxx. An
    // é is the bytes C3 A9: A9 & C0 is 80, so only C3 counts.
    return static_cast<std::size_t>(std::count_if(
            text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string AngleText(double degrees)
{
    // Without a precision to_chars writes the shortest text that reads back as the same double, at
    // most 24 characters. It adds no terminating zero, so the string is built up to written.ptr.
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, degrees);
    return std::string(text, written.ptr);
}

std::string RangeText(const DegreeRange& range) { return AngleText(range.low) + ".." + AngleText(range.high); }

// The fields of one file: each read refuses with the file, line and field.
class FieldReader {
public:
    explicit FieldReader(fs::path file) : file_(std::move(file)) {}

    // Being noreturn lets Required and Boolean end in a refusal without a return value.
    [[noreturn]] void Refuse(int line, const std::string& field, const std::string& why) const
    {
        throw RobotFileError(file_, line, field, why);
    }

    void RequireMap(const YamlNode& node, const std::string& field, const std::string& example) const
    {
        if (node.kind != Kind::Map)
            Refuse(node.line, field, "must be a map, like " + example + ", not " + Shown(node));
    }

    void RefuseUnknown(const YamlNode& map, const std::string& field, std::initializer_list<const char*> known) const
    {
        std::vector<std::string> names(known.begin(), known.end());
        // The first unknown key in the map's order is refused, at the line of the key and not of
        // its value.
        for (const YamlNode::Member& member : map.members)
            if (std::find(names.begin(), names.end(), member.key) == names.end())
                Refuse(member.keyLine, Path(field, member.key), "unknown field (known: " + Joined(names) + ")");
    }

    // Null means the key is not there, which optional fields allow; Required turns it into a
    // refusal.
    static const YamlNode* Find(const YamlNode& map, const std::string& key)
    {
        for (const YamlNode::Member& member : map.members)
            if (member.key == key)
                return &member.value;
        return nullptr;
    }

    const YamlNode& Required(const YamlNode& map, const std::string& key, const std::string& field) const
    {
        if (const YamlNode* value = Find(map, key))
            return *value;
        // A missing field has no line of its own, so the line of the map that lacks it is given.
        Refuse(map.line, Path(field, key), "is missing");
    }

    // The checks go from the kind of node to quoting, form and size, so the message names the
    // actual trouble: a list, a quoted "3", 03 and a number with thirty digits each get their own.
    long long Integer(const YamlNode& node, const std::string& field) const
    {
        if (node.kind != Kind::Scalar)
            Refuse(node.line, field, "must be a whole number, not " + Shown(node));
        if (!node.plain)
            Refuse(node.line, field, Shown(node) + " is text, not a plain integer (write it without quotes)");
        if (!IsPlainInteger(node.text))
            Refuse(node.line, field, node.text + " is not a plain integer (decimal digits, no leading zero)");
        long long value = 0;
        // The form has been checked, so the one error left is a value beyond long long, and end
        // needs no look.
        const auto [end, error] = std::from_chars(node.text.data(), node.text.data() + node.text.size(), value);
        if (error != std::errc{})
            Refuse(node.line, field, node.text + " is far out of range");
        return value;
    }

    double Number(const YamlNode& node, const std::string& field) const
    {
        if (node.kind != Kind::Scalar || !node.plain || !IsPlainNumber(node.text))
            Refuse(node.line, field, Shown(node) + " is not a number (like -30 or 12.5)");
        double value = 0;
        std::from_chars(node.text.data(), node.text.data() + node.text.size(), value);
        if (!std::isfinite(value))
            Refuse(node.line, field, node.text + " is far out of range");
        return value;
    }

    bool Boolean(const YamlNode& node, const std::string& field) const
    {
        if (node.kind == Kind::Scalar && node.plain && (node.text == "true" || node.text == "false"))
            return node.text == "true";
        Refuse(node.line, field, "is true or false, not " + Shown(node));
    }

    std::string Text(const YamlNode& node, const std::string& field) const
    {
        // A plain number is accepted as text too, since only its kind and length count here.
        if (node.kind != Kind::Scalar || node.text.empty())
            Refuse(node.line, field, "must be text, not " + Shown(node));
        // The cast matters where char is signed: a UTF-8 byte such as C3 would be negative there
        // and be taken for a control character.
        for (const char c : node.text)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                Refuse(node.line, field, "holds a control character");
        return node.text;
    }

    void CheckName(const std::string& name, int line, const std::string& field, const char* what) const
    {
        if (!IsJointName(name))
            Refuse(line, field,
                   std::string("\"") + name + "\" is no " + what + " name: a lower-case letter, then lower-case " +
                           "letters, digits or _, at most " + std::to_string(kLongestName) + " characters");
    }

    static std::string Path(const std::string& field, const std::string& key)
    {
        // Top-level fields have an empty parent and get no leading dot: "" and "name" give name,
        // "lines.legs" and "port" give lines.legs.port.
        return field.empty() ? key : field + "." + key;
    }

private:
    fs::path file_;
};

class RobotReader {
public:
    // root is kept by reference and must outlive the reader. The path is set at once because
    // ReadCalibration compares with it.
    RobotReader(const YamlNode& root, const fs::path& file) : root_(root), read_(file) { robot_.path = file; }

    RobotFile Read()
    {
        if (root_.kind != Kind::Map)
            read_.Refuse(root_.line, "", "not a robot file: it must be a map starting with torvane_robot: 1");
        ReadVersion();
        read_.RefuseUnknown(root_, "", {"torvane_robot", "name", "lines", "joints", "rest_deg", "calibration"});
        ReadName();
        ReadLines();
        ReadJoints();
        if (const YamlNode* rest = FieldReader::Find(root_, "rest_deg"))
            ReadRest(*rest);
        if (const YamlNode* calibration = FieldReader::Find(root_, "calibration"))
            ReadCalibration(*calibration);
        // The result is moved out, so a reader can be used for one Read() only.
        return std::move(robot_);
    }

private:
    void ReadVersion()
    {
        const YamlNode* version = FieldReader::Find(root_, "torvane_robot");
        if (!version)
            read_.Refuse(root_.line, "torvane_robot", "is missing: a robot file starts with torvane_robot: 1");
        const long long number = read_.Integer(*version, "torvane_robot");
        if (number != kRobotFileVersion)
            read_.Refuse(version->line, "torvane_robot",
                         "unknown version " + std::to_string(number) + " (this program reads " +
                                 std::to_string(kRobotFileVersion) + ")");
    }

    void ReadName()
    {
        const YamlNode& name = read_.Required(root_, "name", "");
        robot_.name = read_.Text(name, "name");
        // Measured in characters and not bytes, so a name with accents may be as long as one
        // without.
        if (CharacterCount(robot_.name) > kLongestRobotName)
            read_.Refuse(name.line, "name", "longer than " + std::to_string(kLongestRobotName) + " characters");
    }

    void ReadLines()
    {
        const YamlNode& lines = read_.Required(root_, "lines", "");
        read_.RequireMap(lines, "lines", "{legs: {port: COM4, rate: 1250000}}");
        // RequireMap accepts an empty map, so a robot without lines has to be refused here.
        if (lines.members.empty())
            read_.Refuse(lines.line, "lines", "names no line");
        for (const YamlNode::Member& member : lines.members) {
            const std::string field = "lines." + member.key;
            read_.CheckName(member.key, member.keyLine, field, "line");
            const YamlNode& line = member.value;
            read_.RequireMap(line, field, "{port: COM4, rate: 1250000}");
            read_.RefuseUnknown(line, field, {"port", "rate"});
            RobotLine read{member.key, read_.Text(read_.Required(line, "port", field), field + ".port"), 0};
            const YamlNode& rate = read_.Required(line, "rate", field);
            const long long bitRate = read_.Integer(rate, field + ".rate");
            if (bitRate > std::numeric_limits<int>::max() || !servo::RateCodeOf(static_cast<int>(bitRate)))
                read_.Refuse(rate.line, field + ".rate", rate.text + " bit/s is none of 115200, 625000 or 1250000");
            read.bitRate = static_cast<int>(bitRate);
            robot_.lines.push_back(std::move(read));
        }
    }

    std::vector<std::string> LineNames() const
    {
        std::vector<std::string> names;
        for (const RobotLine& line : robot_.lines)
            names.push_back(line.name);
        return names;
    }

    void ReadJoints()
    {
        const YamlNode& joints = read_.Required(root_, "joints", "");
        read_.RequireMap(joints, "joints", "{left_knee: {line: legs, id: 3}}");
        if (joints.members.empty())
            read_.Refuse(joints.line, "joints", "names no joint");
        // Each joint is appended before the next is read, which ReadJoint relies on to find an ID
        // used twice.
        for (const YamlNode::Member& member : joints.members)
            robot_.joints.push_back(ReadJoint(member));
    }

    JointDeclaration ReadJoint(const YamlNode::Member& member) const
    {
        const std::string field = "joints." + member.key;
        read_.CheckName(member.key, member.keyLine, field, "joint");
        const YamlNode& joint = member.value;
        read_.RequireMap(joint, field, "{line: legs, id: 3}");
        read_.RefuseUnknown(joint, field, {"line", "id", "limits_deg", "reverse"});
        JointDeclaration declared{member.key, "", 0, false, std::nullopt};
        const YamlNode& line = read_.Required(joint, "line", field);
        declared.line = read_.Text(line, field + ".line");
        // Later code counts on this: RobotOf takes the bit rate from the line LineNamed finds
        // without testing for null.
        if (!robot_.LineNamed(declared.line))
            read_.Refuse(line.line, field + ".line",
                         "the robot has no line \"" + declared.line + "\" (its lines: " + Joined(LineNames()) + ")");
        const YamlNode& id = read_.Required(joint, "id", field);
        const long long number = read_.Integer(id, field + ".id");
        // Compared as long long, before the cast: 4294967299 is 2^32 + 3 and could become ID 3 as
        // an int.
        if (number < 0 || number > servo::kHighestId)
            read_.Refuse(id.line, field + ".id", std::to_string(number) + " is outside 0..31");
        declared.id = static_cast<int>(number);
        // Holds only the joints before this one, so the second of a pair is refused. The same ID
        // on two different lines is allowed.
        for (const JointDeclaration& other : robot_.joints)
            if (other.line == declared.line && other.id == declared.id)
                read_.Refuse(id.line, field + ".id",
                             "ID " + std::to_string(declared.id) + " on line " + declared.line + " is " + other.name +
                                     "'s already");
        if (const YamlNode* reverse = FieldReader::Find(joint, "reverse"))
            declared.reverse = read_.Boolean(*reverse, field + ".reverse");
        if (const YamlNode* limits = FieldReader::Find(joint, "limits_deg"))
            declared.limitsDeg = ReadLimits(*limits, field + ".limits_deg");
        return declared;
    }

    DegreeRange ReadLimits(const YamlNode& limits, const std::string& field) const
    {
        // The size must be checked before items[0] and items[1] are read.
        if (limits.kind != Kind::Sequence || limits.items.size() != 2)
            read_.Refuse(limits.line, field, "must be [low, high] in degrees, like [-90, 10]");
        const DegreeRange range{read_.Number(limits.items[0], field), read_.Number(limits.items[1], field)};
        // A limit may be exactly kWidestAngle, on either side.
        for (const double angle : {range.low, range.high})
            if (std::abs(angle) > kWidestAngle)
                read_.Refuse(limits.line, field, AngleText(angle) + " is outside -135..135");
        // Equal limits such as [10, 10] are refused too, as they leave the joint no range.
        if (range.low >= range.high)
            read_.Refuse(limits.line, field,
                         "the low limit " + AngleText(range.low) + " must be below the high limit " +
                                 AngleText(range.high));
        return range;
    }

    void ReadRest(const YamlNode& rest)
    {
        read_.RequireMap(rest, "rest_deg", "{left_knee: 0}");
        // Set before the loop, so an empty rest_deg map gives an empty list and stays distinct
        // from a file without the field. Joints the map does not name simply get no entry.
        robot_.restDeg.emplace();
        for (const YamlNode::Member& member : rest.members) {
            const std::string field = "rest_deg." + member.key;
            const JointDeclaration* joint = robot_.JointNamed(member.key);
            if (!joint)
                read_.Refuse(member.keyLine, field, "the robot has no joint \"" + member.key + "\"");
            const double angle = read_.Number(member.value, field);
            // A joint without limits may rest anywhere up to kWidestAngle either way. With limits
            // [-90, 10], a rest angle of 10 passes and 10.5 is refused.
            const DegreeRange limits = joint->limitsDeg.value_or(DegreeRange{-kWidestAngle, kWidestAngle});
            if (angle < limits.low || angle > limits.high)
                read_.Refuse(member.value.line, field,
                             AngleText(angle) + " is outside the joint's limits " + RangeText(limits));
            robot_.restDeg->push_back({member.key, angle});
        }
    }

    void ReadCalibration(const YamlNode& calibration)
    {
        const fs::path path = read_.Text(calibration, "calibration");
        const fs::path folder = robot_.path.parent_path();
        // Compares the paths as text after removing detours, without asking the disk: for
        // bots/dog.yaml, the entry x/../dog.yaml becomes bots/dog.yaml and is refused.
        if ((folder / path).lexically_normal() == robot_.path.lexically_normal())
            read_.Refuse(calibration.line, "calibration", "names the robot file itself");
        // Kept as written in the file; CalibrationPathOf puts the folder in front.
        robot_.calibration = path;
    }

    const YamlNode& root_;
    FieldReader read_;
    RobotFile robot_;
};

std::string MessageOf(const fs::path& file, int line, const std::string& field, const std::string& why)
{
    std::string message = file.string();
    if (line > 0)
        message += ":" + std::to_string(line);
    message += ": ";
    if (!field.empty())
        message += field + ": ";
    return message + why;
}

}  // namespace

RobotFileError::RobotFileError(fs::path file, int line, std::string field, const std::string& why)
    : std::runtime_error(MessageOf(file, line, field, why)),
      file_(std::move(file)),
      line_(line),
      field_(std::move(field))
{}

const RobotLine* RobotFile::LineNamed(const std::string& line) const
{
    const auto found = std::find_if(lines.begin(), lines.end(), [&](const RobotLine& l) { return l.name == line; });
    // Null when there is no such line. The pointer leads into lines and lasts until that vector
    // changes.
    return found == lines.end() ? nullptr : &*found;
}

const JointDeclaration* RobotFile::JointNamed(const std::string& joint) const
{
    const auto found =
            std::find_if(joints.begin(), joints.end(), [&](const JointDeclaration& j) { return j.name == joint; });
    return found == joints.end() ? nullptr : &*found;
}

bool IsJointName(const std::string& name)
{
    // CheckName's message quotes kLongestName while the rule itself is applied in motion, so the
    // two lengths must agree.
    static_assert(kLongestName == motion::kLongestJointName, "one rule for joint names");
    return motion::IsJointName(name);
}

RobotFile ParseRobotFile(const std::string& text, const fs::path& file)
{
    // Tested here as well as on loading, because text can be parsed without coming from
    // LoadRobotFile.
    if (text.size() > kLargestRobotFile)
        throw RobotFileError(file, 0, "", "larger than " + std::to_string(kLargestRobotFile) + " bytes");
    YamlNode root;
    try {
        root = ReadStrictYaml(text);
    } catch (const YamlError& error) {
        // Turned into a RobotFileError with the same line and field, so callers handle bad YAML
        // and bad fields alike.
        throw RobotFileError(file, error.line(), error.field(), error.what());
    }
    return RobotReader(root, file).Read();
}

RobotFile LoadRobotFile(const fs::path& path)
{
    const CheckedRead read = ReadCheckedFile(path, kLargestRobotFile);
    if (!read.ok)
        throw RobotFileError(path, 0, "", "cannot be read: " + read.problem);
    // The path goes along with the bytes because errors name it and the calibration path is worked
    // out from it.
    return ParseRobotFile(read.bytes, path);
}

fs::path CalibrationPathOf(const RobotFile& robot)
{
    const fs::path folder = robot.path.parent_path();
    // An absolute calibration path replaces the folder, as the / operator of std::filesystem does.
    if (robot.calibration)
        return folder / *robot.calibration;
    // Without the field the name follows the robot file's: bots/dog.yaml gives
    // bots/dog.calibration.json.
    return folder / (robot.path.stem().string() + ".calibration.json");
}

}  // namespace torvane::robot
