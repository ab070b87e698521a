/*
 * Works out which servos sit on which line and under which port name, before anything is opened.
 * PlanRobotLines first checks the robot file against the options, then plans each line with
 * PlanRobotLine and numbers the seeds across all of them. What does not fit together is thrown as
 * PlanError, so a caller gets either every plan or none.
 */
#include "LinePlan.h"

#include <cctype>

#include "platform/PortDirectory.h"

namespace torvane::simapp {

namespace {

std::string Joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

std::vector<std::string> LineNames(const robot::RobotFile& robot)
{
    std::vector<std::string> names;
    for (const robot::RobotLine& line : robot.lines)
        names.push_back(line.name);
    return names;
}

// Without this check a misspelt line name would go unnoticed, because FactoryServosOf just finds
// no servos for the names it is asked about.
void CheckFactoryLines(const robot::RobotFile& robot, const SimArguments& arguments)
{
    for (const FactoryLine& factory : arguments.factoryLines)
        if (!robot.LineNamed(factory.line))
            throw PlanError("--factory: " + robot.path.string() + " has no line \"" + factory.line +
                            "\" (its lines: " + Joined(LineNames(robot)) + ")");
}

// Two lines on one port would be one adapter: torvane refuses that robot, so
// the virtual servo does not make it look sound by giving each its own port.
void CheckPortsDiffer(const robot::RobotFile& robot)
{
    // j stays below i, so each pair of lines is compared once and no line with itself.
    for (std::size_t i = 0; i < robot.lines.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) {
            const robot::RobotLine& a = robot.lines[j];
            const robot::RobotLine& b = robot.lines[i];
            const auto nameA = PortMapName(a.port), nameB = PortMapName(b.port);
            // COMn names are compared in their normal form, so "com4" and "COM4" clash; other
            // ports are compared as written.
            if (nameA ? nameA == nameB : a.port == b.port)
                throw PlanError(robot.path.string() + ": lines " + a.name + " and " + b.name + " both name the port " +
                                b.port + ": one adapter cannot be two lines");
        }
}

// Several --factory options for one line add up, in the order given.
std::vector<sim::ServoConfig> FactoryServosOf(const SimArguments& arguments, const std::string& line)
{
    std::vector<sim::ServoConfig> servos;
    for (const FactoryLine& factory : arguments.factoryLines)
        if (factory.line == line)
            servos.insert(servos.end(), factory.servos.begin(), factory.servos.end());
    return servos;
}

LinePlan PlanRobotLine(const robot::RobotFile& robot, const robot::RobotLine& line, const SimArguments& arguments)
{
    // Starts from a copy of the shared options, then replaces the port name and the servos, which
    // differ from line to line.
    LinePlan plan{line.name, arguments.line, {}};
    plan.options.portName = PortMapName(line.port).value_or("");
    plan.options.servos = FactoryServosOf(arguments, line.name);
    // joints must stay as long as servos, since the two are matched by index.
    plan.joints.assign(plan.options.servos.size(), "");
    if (!plan.options.servos.empty())
        return plan;
    for (const robot::JointDeclaration& joint : robot.joints) {
        if (joint.line != line.name)
            continue;
        sim::ServoConfig servo;
        servo.id = joint.id;
        // The reader takes only the three rates there are.
        servo.rateCode = sim::RateCodeOfBitRate(static_cast<std::uint32_t>(line.bitRate)).value();
        plan.options.servos.push_back(servo);
        plan.joints.push_back(joint.name);
    }
    if (plan.options.servos.empty())
        throw PlanError(robot.path.string() + ": line " + line.name +
                        " has no joint, so no servo to play; give it servos with --factory " + line.name + ":N");
    return plan;
}

}  // namespace

LinePlan PlanOneLine(const SimArguments& arguments) { return LinePlan{"", arguments.line, {}}; }

std::vector<LinePlan> PlanRobotLines(const robot::RobotFile& robot, const SimArguments& arguments)
{
    CheckFactoryLines(robot, arguments);
    CheckPortsDiffer(robot);
    std::vector<LinePlan> plans;
    // Counts on across lines: with seed 5, a line of two servos gets 5 and 6, and the next line
    // starts at 7.
    std::uint32_t seed = arguments.seed;
    for (const robot::RobotLine& line : robot.lines) {
        plans.push_back(PlanRobotLine(robot, line, arguments));
        for (sim::ServoConfig& servo : plans.back().options.servos)
            servo.seed = seed++;
    }
    return plans;
}

std::optional<std::string> PortMapName(const std::string& port)
{
    if (port.size() < 4 || std::toupper(static_cast<unsigned char>(port[0])) != 'C' ||
        std::toupper(static_cast<unsigned char>(port[1])) != 'O' ||
        std::toupper(static_cast<unsigned char>(port[2])) != 'M')
        return std::nullopt;
    const std::string name = "COM" + port.substr(3);
    const auto number = platform::PortNumberOfName(name);
    // Comparing with the number written back refuses other spellings of it: "COM04" is not "COM4".
    if (!number || name != "COM" + std::to_string(*number))
        return std::nullopt;
    return name;
}

}  // namespace torvane::simapp
