/*
 * Carries out text commands on running servo lines and words the one-line answer to each. A
 * command line is split into words, the first word picks a function, and that function resolves
 * its servo through ServoOf before it calls the line. Whatever is wrong with a command is thrown
 * as a Refusal and turned into an answer in one place, RunControlLine, and the checks made here
 * come before the call that changes the servo. Nothing is remembered between commands. The vector
 * of lines must hold at least one line, because its first element is read without a check.
 */
#include "Control.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>

namespace torvane::simapp {

namespace {

// Counts bytes of input, not characters of output: 80 control bytes show as 320 characters and
// then "...".
constexpr std::size_t kShownCharacters = 80;
const std::string kPrefix = "torvane-sim: ";

// Not derived from std::exception, so a handler for standard exceptions does not take it;
// RunControlLine catches it by its own type.
struct Refusal {
    std::string why;
};

// The words of a line, split at spaces and tabs.
std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::size_t from = 0;
    // For "  plug\t2" the loop yields "plug" and "2"; leading, trailing and repeated separators
    // produce no empty words.
    while ((from = text.find_first_not_of(" \t", from)) != std::string::npos) {
        // For the last word find_first_of gives npos, which min() turns into the length of the
        // text.
        const std::size_t end = std::min(text.find_first_of(" \t", from), text.size());
        words.push_back(text.substr(from, end - from));
        from = end;
    }
    return words;
}

// Text from the control input as a terminal can show it: other bytes, the
// quote and the backslash as \xNN; cut after kShownCharacters.
std::string Shown(const std::string& text)
{
    std::string shown;
    for (std::size_t i = 0; i < text.size() && i < kShownCharacters; ++i) {
        // Made unsigned first: where char is signed, a byte such as 0xC3 would be negative and
        // print as more than two hex digits.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte >= 0x7F || byte == '"' || byte == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        } else {
            shown += static_cast<char>(byte);
        }
    }
    return text.size() > kShownCharacters ? shown + "..." : shown;
}

// The whole text must be one decimal number: "", "+2", " 2", "2x" and values too large for long
// long give nullopt. "-1" does parse, so callers check the range themselves.
std::optional<long long> Number(const std::string& text)
{
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// A rate code without a known bit rate is shown as the bare code, so an answer can still be given.
std::string Address(const sim::ServoState& state)
{
    const auto rate = sim::BitRateOfRateCode(state.rateCode);
    return "ID " + std::to_string(state.id) + " at " +
           (rate ? std::to_string(*rate) + " bit/s" : "rate code " + std::to_string(state.rateCode));
}

// A servo as a command names it: on which line, its index there.
struct ServoRef {
    // Points into the caller's vector, so a ServoRef is valid only as long as that vector is left
    // unchanged.
    const ControlledLine* on;
    std::size_t index;

    sim::ServoLine& Line() const { return *on->line; }
    // "2", or "legs:2" on a robot's line.
    std::string Label() const
    {
        // The index counts from 0 and the number shown from 1: index 1 is "2", or "legs:2" on a
        // named line.
        const std::string number = std::to_string(index + 1);
        return on->name.empty() ? number : on->name + ":" + number;
    }
    std::string Name() const { return "servo " + Label(); }
};

// Decided by the first line alone, so named and unnamed lines must not be mixed in one vector.
bool NamesLines(const std::vector<ControlledLine>& lines) { return !lines.front().name.empty(); }

// What a refusal offers instead: "the servos are 1 to 3", "the servos are
// legs:1 to legs:4, arms:1".
std::string ServosText(const std::vector<ControlledLine>& lines)
{
    if (!NamesLines(lines)) {
        const std::size_t count = lines.front().line->ServoCount();
        return count == 1 ? "the line has servo 1 only" : "the servos are 1 to " + std::to_string(count);
    }
    std::string text;
    for (const ControlledLine& line : lines) {
        const std::size_t count = line.line->ServoCount();
        text += (text.empty() ? "" : ", ") + line.name + ":1" +
                (count == 1 ? "" : " to " + line.name + ":" + std::to_string(count));
    }
    return (lines.size() == 1 && lines.front().line->ServoCount() == 1 ? "the servo is " : "the servos are ") + text;
}

// Servo number K (from 1), or LINE:K on a robot's lines.
ServoRef ServoOf(const std::vector<ControlledLine>& lines, const std::vector<std::string>& words)
{
    // words[0] is there because RunControlLine returns early on a line without words.
    if (words.size() < 2)
        throw Refusal{words[0] + " needs a servo " + (NamesLines(lines) ? "LINE:K" : "number") + ": " +
                      ServosText(lines)};
    const std::string& word = words[1];
    const std::size_t colon = word.find(':');
    // Stays null when no line can be told from the word; the check at the end then refuses it.
    const ControlledLine* on = nullptr;
    // A plain K is enough when there is a single line, whether that line has a name or not.
    if (colon == std::string::npos && lines.size() == 1) {
        on = &lines.front();
    } else if (colon == std::string::npos) {
        // Only a real number gets the question about its line; a word such as "x" goes on to the
        // "no servo" refusal.
        if (Number(word))
            throw Refusal{"servo " + Shown(word) + " of which line? Name it as LINE:K: " + ServosText(lines)};
    } else if (NamesLines(lines)) {
        for (const ControlledLine& line : lines)
            if (line.name == word.substr(0, colon))
                on = &line;
    }
    // A number is present only when `on` is set, so the next condition can read the line through
    // `on`. The split is at the first colon: "legs:2:3" leaves "2:3", which is not a number and is
    // refused.
    const auto number = on ? Number(colon == std::string::npos ? word : word.substr(colon + 1)) : std::nullopt;
    if (!number || *number < 1 || static_cast<unsigned long long>(*number) > on->line->ServoCount())
        throw Refusal{"no servo " + Shown(word) + ": " + ServosText(lines)};
    return {on, static_cast<std::size_t>(*number - 1)};
}

std::string Plug(const std::vector<ControlledLine>& lines, const std::vector<std::string>& words)
{
    const ServoRef servo = ServoOf(lines, words);
    if (words.size() > 2)
        throw Refusal{"plug takes one servo number"};
    // The result tells whether the servo's state changed, and it only alters the wording: plugging
    // in a servo twice is answered, not refused.
    const bool changed = servo.Line().PlugServoIn(servo.index);
    return servo.Name() + (changed ? " plugged in: " : " was plugged in already: ") +
           Address(servo.Line().Servo(servo.index));
}

std::string Unplug(const std::vector<ControlledLine>& lines, const std::vector<std::string>& words)
{
    const ServoRef servo = ServoOf(lines, words);
    if (words.size() > 2)
        throw Refusal{"unplug takes one servo number"};
    const bool changed = servo.Line().UnplugServo(servo.index);
    return servo.Name() + (changed ? " unplugged: " : " was unplugged already: ") +
           Address(servo.Line().Servo(servo.index));
}

// Turns "500:9000" into 500 ms and position 9000. A word without a colon has no position, and
// ":9000" has no time; both are refused.
sim::PathPoint Point(const std::string& word)
{
    const std::size_t colon = word.find(':');
    const auto at = Number(word.substr(0, colon));
    const auto position = colon == std::string::npos ? std::nullopt : Number(word.substr(colon + 1));
    // Bounded here so that the milliseconds cannot overflow; the path checks the rest.
    if (!at || !position || *at < 0 || *at > sim::kMaxPathTime.count() || *position < 0 ||
        *position > sim::kHighestPathPosition)
        throw Refusal{"point " + Shown(word) + ": use T:P, T from 0 to " + std::to_string(sim::kMaxPathTime.count()) +
                      " ms, P from 0 to " + std::to_string(sim::kHighestPathPosition) + ", e.g. 500:9000"};
    return {std::chrono::milliseconds(*at), static_cast<int>(*position)};
}

std::string Path(const std::vector<ControlledLine>& lines, const std::vector<std::string>& words)
{
    const ServoRef servo = ServoOf(lines, words);
    if (words.size() < 3)
        throw Refusal{"path needs at least one point T:P after the servo, e.g. path " + servo.Label() +
                      " 0:7500 500:9000"};
    // The subtraction cannot wrap below zero, since fewer than three words were refused just
    // above.
    if (words.size() - 2 > sim::kMaxPathPoints)
        throw Refusal{"a path has at most " + std::to_string(sim::kMaxPathPoints) + " points"};
    // All points are parsed before the line is touched, so a bad third point leaves the servo as
    // it was.
    std::vector<sim::PathPoint> points;
    for (std::size_t i = 2; i < words.size(); ++i)
        points.push_back(Point(words[i]));
    // An optional lets the path be built inside the try block and used after it; what its
    // constructor objects to becomes the reason in the refusal.
    std::optional<sim::ShaftPath> path;
    try {
        path.emplace(points);
    } catch (const std::invalid_argument& bad) {
        throw Refusal{bad.what()};
    }
    // SetShaftPath decides and reports in one call. Asking first whether the shaft is free would
    // leave a gap in which the running line could change that.
    if (!servo.Line().SetShaftPath(servo.index, *path))
        throw Refusal{servo.Name() + " holds its shaft (" + Address(servo.Line().Servo(servo.index)) +
                      "): a hand turns a free shaft only; free it first"};
    const sim::PathPoint& last = points.back();
    return servo.Name() + " follows a path of " + std::to_string(points.size()) +
           (points.size() == 1 ? " point" : " points") + ", to " + std::to_string(last.position) + " at " +
           std::to_string(last.at.count()) + " ms";
}

// For "spin 2" the answer is: torvane-sim: refused "spin 2": unknown command spin: use plug K, and
// so on. The text goes through Shown, so control bytes in it do not reach the terminal.
std::string Refused(const std::string& text, const std::string& why)
{
    return kPrefix + "refused \"" + Shown(text) + "\": " + why;
}

}  // namespace

std::string RunControlLine(const std::vector<ControlledLine>& lines, const std::string& text)
{
    const std::vector<std::string> words = Words(text);
    if (words.empty())
        return {};
    try {
        // Commands are compared exactly, so "Plug" is refused as unknown.
        if (words[0] == "plug")
            return kPrefix + Plug(lines, words);
        if (words[0] == "unplug")
            return kPrefix + Unplug(lines, words);
        if (words[0] == "path")
            return kPrefix + Path(lines, words);
        throw Refusal{"unknown command " + Shown(words[0]) + ": use plug K, unplug K or path K T:P ..."};
    } catch (const Refusal& refusal) {
        return Refused(text, refusal.why);
    }
}

std::string RefuseLongLine(const std::string& start)
{
    return Refused(start, "a control line has at most " + std::to_string(kMaxControlLine) + " bytes");
}

std::vector<std::string> ServoListing(const std::vector<ControlledLine>& lines)
{
    std::vector<std::string> listing;
    for (const ControlledLine& line : lines)
        for (std::size_t i = 0; i < line.line->ServoCount(); ++i) {
            // Taken once per servo, so the address and the plugged state in one entry come from
            // the same moment even while the line runs.
            const sim::ServoState state = line.line->Servo(i);
            // The list of joints may be shorter than the list of servos; a servo past its end is
            // shown without a joint.
            const std::string joint = i < line.joints.size() ? line.joints[i] : "";
            listing.push_back(kPrefix + ServoRef{&line, i}.Name() + ": " + Address(state) +
                              (state.plugged ? ", plugged in" : ", unplugged") +
                              (joint.empty() ? "" : " (joint " + joint + ")"));
        }
    return listing;
}

}  // namespace torvane::simapp
