/*
 * Turns a robot's joints and the changes to their limits into text and JSON, and splits a
 * command's joint list into names. The functions keep no state between calls. ReportLimits ties
 * most of them together: it finds each change's joint with JointNamed, takes the address from
 * JointJson and JointText, adds the limits before and after, and hands both forms to Output as one
 * result.
 */
#include "RobotText.h"

#include <algorithm>
#include <cstdio>

#include "Failure.h"

namespace torvane::cli {

std::vector<std::string> JointNamesOf(const std::string& option, const std::string& text)
{
    std::vector<std::string> names;
    std::string::size_type start = 0;
    for (;;) {
        const auto comma = text.find(',', start);
        const std::string name = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Catches an empty text and a leading, doubled or trailing comma alike: for "left_knee,"
        // the second round starts at the end of the text, where substr gives an empty string
        // rather than throwing.
        if (name.empty())
            FailUsage(option + " " + Shown(text) + ": give joint names separated by commas, e.g. left_knee,right_knee");
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
        if (comma == std::string::npos)
            return names;
        start = comma + 1;
    }
}

std::string DegreesText(double degrees)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f°", degrees);
    return text;
}

std::string Padded(std::string text, std::size_t width)
{
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "-30.0°" is 6
    // characters though it holds 7 bytes.
    const auto characters = static_cast<std::size_t>(
            std::count_if(text.begin(), text.end(), [](char byte) { return (byte & 0xC0) != 0x80; }));
    // The larger of `width` and characters + 1 keeps this unsigned difference at 1 or more: 9
    // characters in a width of 6 get 1 space instead of a wrapped, huge count.
    text.append(std::max(width, characters + 1) - characters, ' ');
    return text;
}

std::string JointText(const torvane::JointInfo& joint)
{
    return joint.name + " (line " + joint.line + ", servo " + std::to_string(joint.id) + " at " +
           std::to_string(joint.rate) + " bit/s)";
}

Json JointJson(const torvane::JointInfo& joint)
{
    return {{"joint", joint.name}, {"line", joint.line}, {"port", joint.port}, {"id", joint.id}, {"rate", joint.rate}};
}

// The pointer leads into `joints`, so it is good only while that vector lives unchanged.
const torvane::JointInfo* JointNamed(const std::vector<torvane::JointInfo>& joints, const std::string& name)
{
    for (const torvane::JointInfo& joint : joints)
        if (joint.name == name)
            return &joint;
    return nullptr;
}

void ReportLimits(Output& output, const std::vector<torvane::JointInfo>& joints,
                  const std::vector<torvane::LimitsChange>& changes, bool dryRun)
{
    for (const torvane::LimitsChange& change : changes) {
        const torvane::JointInfo* joint = JointNamed(joints, change.joint);
        // A change whose joint is not in `joints` still gets its result, with the name alone and
        // no address.
        Json result = joint ? JointJson(*joint) : Json{{"joint", change.joint}};
        result["before"] = {{"limit_low", change.before.low}, {"limit_high", change.before.high}};
        result["after"] = {{"limit_low", change.after.low}, {"limit_high", change.after.high}};
        result["written"] = change.written;
        result["notes"] = change.notes;
        // Equal limits come before the dry-run case, so a dry run that would change nothing reads
        // "already held".
        const bool same = change.before == change.after;
        const std::string outcome = same     ? "already held"
                                    : dryRun ? "a dry run: not written"
                                             : (change.written ? "written" : "not written");
        output.Result(result, (joint ? JointText(*joint) : change.joint) + ": limit-low " +
                                      std::to_string(change.before.low) + " -> " + std::to_string(change.after.low) +
                                      ", limit-high " + std::to_string(change.before.high) + " -> " +
                                      std::to_string(change.after.high) + " (" + outcome + ")");
        for (const std::string& note : change.notes)
            Warn(note);
    }
}

}  // namespace torvane::cli
