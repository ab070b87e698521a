/*
 * Turns the command line into a SimArguments, or into one error message, and holds the usage text.
 * ParseSimArguments walks the arguments once, storing simple settings directly and holding back
 * what depends on other options: --factory values, extra servos, --silent-after and the first
 * option that rules out --robot. After the walk it either finishes a robot run, whose servos are
 * planned later, or builds the servo list of a single line. The small parsers return nullopt for
 * bad text and leave the wording of the error to their caller.
 */
#include "SimArguments.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <utility>

#include "Control.h"
#include "platform/PortDirectory.h"

namespace torvane::simapp {

namespace {

// A limit for one --factory value, not for the line: the option can be repeated. The usage text
// writes this 32 out in digits, so both must change together.
constexpr int kMostFactoryServos = 32;

// Takes a complete decimal number and nothing around it: "", "+5", "5 " and "5x" give nullopt, as
// does overflow. Negative numbers pass, and each caller sets its own range.
std::optional<long long> ParseNumber(const std::string& text)
{
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The range is checked on the long long before narrowing; 4294967297 would otherwise commonly turn
// into ID 1.
std::optional<int> ParseId(const std::string& text)
{
    auto id = ParseNumber(text);
    return id && *id >= 0 && *id <= 31 ? std::optional<int>(int(*id)) : std::nullopt;
}

// Gives the code of a bit rate, or nullopt when the text is no number or the rate has no code.
std::optional<int> ParseRateCode(const std::string& text)
{
    auto rate = ParseNumber(text);
    // The upper bound matters because of the cast below: 4295082496 would wrap to 115200 and pass
    // as a valid rate.
    if (!rate || *rate <= 0 || *rate > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return sim::RateCodeOfBitRate(static_cast<std::uint32_t>(*rate));
}

// "ID[:RATE][:slave]"
std::optional<sim::ServoConfig> ParseServo(const std::string& text)
{
    sim::ServoConfig servo;
    std::vector<std::string> parts;
    std::size_t from = 0;
    // "2:625000:slave" becomes "2", "625000" and "slave".
    for (std::size_t colon; (colon = text.find(':', from)) != std::string::npos; from = colon + 1)
        parts.push_back(text.substr(from, colon - from));
    // Whatever follows the last colon is pushed too, so there is at least one part and parts[0]
    // exists even for an empty text.
    parts.push_back(text.substr(from));
    auto id = ParseId(parts[0]);
    if (!id || parts.size() > 3)
        return std::nullopt;
    servo.id = *id;
    // The parts go by position, so slave mode needs the rate written out: in "2:slave" the word is
    // read as a rate and refused.
    if (parts.size() > 1) {
        auto code = ParseRateCode(parts[1]);
        if (!code)
            return std::nullopt;
        servo.rateCode = *code;
    }
    if (parts.size() > 2) {
        if (parts[2] != "slave")
            return std::nullopt;
        servo.slave = true;
    }
    return servo;
}

// "N[:ID[:RATE]]": N servos as they leave the factory, unplugged.
std::optional<std::vector<sim::ServoConfig>> ParseFactory(const std::string& text)
{
    const std::size_t colon = text.find(':');
    // Without a colon, substr takes the whole text, so "4" is a count with the default ID and
    // rate.
    const auto count = ParseNumber(text.substr(0, colon));
    if (!count || *count < 1 || *count > kMostFactoryServos)
        return std::nullopt;
    sim::ServoConfig servo;
    servo.plugged = false;
    if (colon != std::string::npos) {
        // The text after the count has the form of a --servo value, so the same parser reads it:
        // "4:1:115200" passes on "1:115200".
        auto address = ParseServo(text.substr(colon + 1));
        // ParseServo would accept ":slave", which this option does not offer, so it is turned down
        // here.
        if (!address || address->slave)
            return std::nullopt;
        // Only the ID and the rate are copied; taking over the whole parsed servo would lose the
        // unplugged state set above.
        servo.id = address->id;
        servo.rateCode = address->rateCode;
    }
    // All copies are alike, with the same ID. Their seeds are set later, once the place of each
    // servo is known.
    return std::vector<sim::ServoConfig>(static_cast<std::size_t>(*count), servo);
}

// "LINE:N[:ID[:RATE]]", LINE a name as robot files write them.
std::optional<FactoryLine> ParseFactoryLine(const std::string& text)
{
    const std::size_t colon = text.find(':');
    // An empty text has no colon and leaves here before text[0] is looked at. Of the name only the
    // first letter is checked; PlanRobotLines finds out whether the robot has such a line.
    if (colon == 0 || colon == std::string::npos || text[0] < 'a' || text[0] > 'z')
        return std::nullopt;
    // In "legs:4:1" the first colon ends the name, and "4:1" is read as in a run without a robot.
    auto servos = ParseFactory(text.substr(colon + 1));
    if (!servos)
        return std::nullopt;
    return FactoryLine{text.substr(0, colon), std::move(*servos)};
}

// The options that set up the one line of a run without a robot file.
bool IsOneLineOption(const std::string& arg)
{
    // --factory is absent on purpose: it is allowed with --robot too, only in another form. An
    // option added here also needs a fitting reason in WhyOneLineOnly.
    return arg == "--port" || arg == "--id" || arg == "--rate" || arg == "--slave" || arg == "--servo" ||
           arg == "--silent-after";
}

// Expects an option that IsOneLineOption accepts. The last reason serves --id, --rate, --slave and
// --servo, and would also be given for an option that has no case of its own.
std::string WhyOneLineOnly(const std::string& arg)
{
    if (arg == "--port")
        return "each line of the robot file gets a port of its own (see --help)";
    if (arg == "--silent-after")
        return "it names a servo by its ID alone, and the lines of a robot may share IDs";
    return "the robot file's joints place its servos, each at its joint's ID and its line's rate";
}

// "ID:N"
std::optional<std::pair<int, std::size_t>> ParseSilentAfter(const std::string& text)
{
    // "4:100" gives ID 4 and 100 frames. A count of 0 is accepted, a negative one is not, and both
    // numbers must be present.
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    const auto id = ParseId(text.substr(0, colon));
    const auto frames = ParseNumber(text.substr(colon + 1));
    if (!id || !frames || *frames < 0)
        return std::nullopt;
    return std::pair{*id, static_cast<std::size_t>(*frames)};
}

}  // namespace

// Limits joined in with to_string follow their constants. Ranges written in digits, such as 0..31,
// 0..1000 and 2..1000000, do not, and must be kept in step with the checks in ParseSimArguments.
std::string SimUsage()
{
    return "Usage: torvane-sim [options]\n"
           "   or: torvane-sim --robot FILE [options]\n"
           "Plays Vesk 3.0 servos on a pseudo-terminal linked as COM<n> in the port-map directory,\n"
           "so that Torvane lists and opens it like a serial port; with --robot, one such line for\n"
           "each line of a robot file, with its joints' servos on it.\n"
           "\n"
           "  --robot FILE       one line for each line of the robot file FILE (below)\n"
           "  --port COMn        port name (default: the first free name from COM" +
           std::to_string(sim::kFirstAutoPortNumber) +
           ")\n"
           "  --dir PATH         port-map directory (default: $XDG_RUNTIME_DIR/torvane/ports,\n"
           "                     else /tmp/torvane-<uid>/ports)\n"
           "  --id N             the servo's ID, 0..31 (default 1)\n"
           "  --rate R           the servo's bit rate: 115200, 625000 or 1250000 (default 115200)\n"
           "  --slave            the servo is in slave mode\n"
           "  --servo ID[:R][:slave]  one more servo on the same line (repeatable)\n"
           "  --factory N[:ID[:R]]  N more servos (1..32) as they leave the factory: ID 1 at\n"
           "                     115200 bit/s unless given, the factory block; unplugged, they\n"
           "                     neither hear nor answer until --control plugs them in\n"
           "                     (repeatable). With --factory, the servo of --id, --rate and\n"
           "                     --slave is on the line only when one of those is given.\n"
           "                     With --robot: LINE:N[:ID[:R]] (below).\n"
           "  --seed N           seed of the free-mode drift (default 1)\n"
           "  --fault F          none, no-answer, short, long, bad-echo, late, bad-check, unplug\n"
           "  --silent-after ID:N  the servo with this ID takes N frames, then neither acts nor\n"
           "                     answers (one servo of the line unplugged)\n"
           "  --drop-answers N   lose one answer in N: the Nth, the 2Nth, ... answer of the line\n"
           "                     never comes, although its servo acted on the frame (2..1000000)\n"
           "  --no-wire-delay    answer at once instead of taking the wire time\n"
           "  --latency MS       play a USB adapter: what the host receives (echo and answers)\n"
           "                     comes in packets of at most 62 bytes, each when full or MS\n"
           "                     milliseconds after its first byte came (0..1000, default 0)\n"
           "  --no-echo          play an adapter whose RX is not on the line: the servos hear\n"
           "                     and act, but nothing comes back, neither echo nor answers\n"
           "  --answers-only     play an adapter that does not hear what it sends: the servos'\n"
           "                     answers come back, the echo does not\n"
           "  --trace            print every frame and answer: time, direction, rate, hex, meaning\n"
           "  --control          take control lines on standard input (below)\n"
           "  --help             this text\n"
           "  --version          the program's version\n"
           "\n"
           "Servos are numbered from 1 in the order of the command line: the servo of --id first\n"
           "(when it is on the line), then those of each --servo and --factory as given. With\n"
           "--control the numbers are shown at start, one line each after the port's line\n"
           "(\"torvane-sim: servo 2: ID 1 at 115200 bit/s, unplugged\"), and each line on standard\n"
           "input is a command, answered by one line on standard output:\n"
           "  plug K             plug servo K in: \"torvane-sim: servo K plugged in: ID I at R\n"
           "                     bit/s\"; it comes up free, with the ID, rate and block\n"
           "                     written to it\n"
           "  unplug K           pull servo K off the line: \"torvane-sim: servo K unplugged: ...\";\n"
           "                     it neither hears nor answers, as if absent\n"
           "  path K T:P ...     a hand turns servo K's free (or unplugged) shaft to position P at\n"
           "                     T ms from now, evenly from point to point, and holds it at the\n"
           "                     last: \"torvane-sim: servo K follows a path of N points, to P at\n"
           "                     T ms\"; up to " +
           std::to_string(sim::kMaxPathPoints) + " points, times rising, positions 0.." +
           std::to_string(sim::kHighestPathPosition) +
           ".\n"
           "                     Position answers report it until a position command takes\n"
           "                     the shaft back.\n"
           "With --robot the servos are numbered on each line, listed after the line of --line\n"
           "options, and named LINE:K (\"plug legs:2\"; a plain K as well when the robot has one\n"
           "line).\n"
           "A line that is none of these (or longer than " +
           std::to_string(kMaxControlLine) +
           " bytes) changes nothing and is\n"
           "answered \"torvane-sim: refused \"LINE\": why\"; blank lines are passed over. The end\n"
           "of standard input ends the control, not the servos.\n"
           "\n"
           "With --robot FILE, each line of the robot file is a line of its own, on a\n"
           "pseudo-terminal of its own, with the servo of each of its joints, in the file's order,\n"
           "at the joint's ID and the line's rate (the block of a servo from the factory: the file's\n"
           "reverse and limits belong to the robot). A line whose port is a COM<n> name gets that\n"
           "name; any other port (a device path, a /dev/serial/by-id name) gets the next free\n"
           "COM<n>. With --factory LINE:N the line LINE has N servos from the factory instead of its\n"
           "joints' servos, all unplugged: the robot before its set-up (repeatable, for one line or\n"
           "several). The options of the whole line act on every line: the port-map directory, the\n"
           "seed, faults, lost answers, wire delay, latency, echo, the trace (each of its lines\n"
           "starts with its line's name and a colon) and the control. Those of one line's port and\n"
           "servos are refused: --port, --id, --rate, --slave, --servo and --silent-after. A robot\n"
           "file that torvane would refuse is refused with its reason before any port is made, and\n"
           "so are two lines that name one port and a line without a joint (give it --factory\n"
           "LINE:N). Prints, for each line in the file's order, \"torvane-sim: line NAME: COMn ->\n"
           "/dev/pts/N\", then \"torvane-sim: use --line legs=COM9 --line arms=COM10\": the options\n"
           "that put torvane's robot commands on these ports, the file unchanged.\n"
           "\n"
           "Prints \"torvane-sim: COMn -> /dev/pts/N\" once the port is ready, and holds the lock\n"
           "file COMn.lock beside each link while it runs; a link whose lock file nobody holds is\n"
           "left by a servo that was killed, is not listed by Torvane and is removed by the next\n"
           "torvane-sim. Ctrl+C, SIGTERM or SIGHUP ends it within a second, the links removed first,\n"
           "whether or not anyone reads its output; a trace that is not read is cut, not waited\n"
           "for. Exit status: 0 after a clean end, 2 for a wrong argument or robot file, 3 when a\n"
           "port cannot be set up (name taken, directory not writable or not safe: every level\n"
           "must be a real directory that no other user can change, the last one owned by you).\n";
}

// Returns nullopt with `error` set at the first problem found. On success `error` is left as the
// caller passed it, so the result is what tells the two apart.
std::optional<SimArguments> ParseSimArguments(const std::vector<std::string>& args, std::string& error)
{
    SimArguments result;
    result.line.portMapDirectory = platform::DefaultPortMapDirectory();
    // Relies on a fresh SimArguments having one servo in its list. The reference points into that
    // vector, so nothing may be added to or removed from the list while `first` is still in use.
    sim::ServoConfig& first = result.line.servos.front();
    bool firstGiven = false;  // --id, --rate or --slave
    std::vector<std::string> factories;  // --factory values; their form depends on --robot
    // Collected apart from the line's own list, because --id, --rate and --slave may still follow
    // and write through `first`.
    std::vector<sim::ServoConfig> more;
    // Kept until the servo list is complete, since --silent-after may stand before the --servo it
    // refers to. If the option is repeated, the last one counts.
    std::optional<std::pair<int, std::size_t>> silentAfter;
    std::optional<std::string> oneLineOnly;  // the first option that sets up the one line of a run
    // Sets the message and yields nullopt in one step, so that each check can end with a single
    // return.
    auto fail = [&](const std::string& why) -> std::optional<SimArguments> {
        error = why;
        return std::nullopt;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Moves i on to the value, so the loop does not read it as an option afterwards. The next
        // argument is taken whatever it looks like: in "--port --id" the port name is "--id".
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        // Only remembered here, because --robot may come later on the command line. Keeping the
        // first such option lets the message name one the user really typed.
        if (IsOneLineOption(arg) && !oneLineOnly)
            oneLineOnly = arg;
        // Parsing goes on after --help and --version, so a wrong argument after them still fails
        // the call.
        if (arg == "--help" || arg == "-h") {
            result.help = true;
        } else if (arg == "--version") {
            result.version = true;
        } else if (arg == "--slave") {
            first.slave = true;
            firstGiven = true;
        } else if (arg == "--control") {
            result.control = true;
        } else if (arg == "--trace") {
            result.trace = true;
        } else if (arg == "--no-wire-delay") {
            result.line.noWireDelay = true;
        } else if (arg == "--no-echo") {
            result.line.noEcho = true;
        } else if (arg == "--answers-only") {
            // Independent of --no-echo: this function accepts both flags together and just records
            // them.
            result.line.answersOnly = true;
        } else if (arg == "--port" || arg == "--dir" || arg == "--id" || arg == "--rate" || arg == "--seed" ||
                   arg == "--fault" || arg == "--servo" || arg == "--latency" || arg == "--silent-after" ||
                   arg == "--drop-answers" || arg == "--factory" || arg == "--robot") {
            // Called once for all these options, since each call uses up an argument. An option
            // that takes a value must be in the condition above as well as in the chain below; one
            // missing from the chain would end up in the last branch and be parsed as a servo.
            auto text = value();
            if (!text)
                return fail(arg + " needs a value");
            if (arg == "--port") {
                // Taken as typed, with no check of its form here.
                result.line.portName = *text;
            } else if (arg == "--dir") {
                result.line.portMapDirectory = *text;
            } else if (arg == "--robot") {
                result.robot = *text;
            } else if (arg == "--factory") {
                // Not parsed yet: "4:1" is a count and an ID without a robot, but lacks the line's
                // name with one, and --robot may still follow.
                factories.push_back(*text);
            } else if (arg == "--id") {
                auto id = ParseId(*text);
                if (!id)
                    return fail("--id " + *text + ": an ID is 0..31");
                // Repeating --id changes the same servo again; further servos come from --servo or
                // --factory.
                first.id = *id;
                firstGiven = true;
            } else if (arg == "--rate") {
                auto code = ParseRateCode(*text);
                if (!code)
                    return fail("--rate " + *text + ": use 115200, 625000 or 1250000");
                first.rateCode = *code;
                firstGiven = true;
            } else if (arg == "--seed") {
                auto seed = ParseNumber(*text);
                // The bound is the largest 32-bit value, so the cast below loses nothing.
                if (!seed || *seed < 0 || *seed > 0xFFFFFFFFLL)
                    return fail("--seed " + *text + ": a number 0..4294967295");
                // Only stored here and handed to the servos after the loop, so it makes no
                // difference where --seed stands.
                result.seed = std::uint32_t(*seed);
            } else if (arg == "--latency") {
                auto latency = ParseNumber(*text);
                if (!latency || *latency < 0 || *latency > 1000)
                    return fail("--latency " + *text + ": milliseconds, 0..1000");
                result.line.adapterLatency = std::chrono::milliseconds(*latency);
            } else if (arg == "--drop-answers") {
                auto every = ParseNumber(*text);
                // N starts at 2 because losing one answer in 1 would be losing all of them.
                if (!every || *every < 2 || *every > 1000000)
                    return fail("--drop-answers " + *text + ": one answer in N is lost, N 2..1000000");
                result.line.dropEvery = static_cast<std::size_t>(*every);
            } else if (arg == "--silent-after") {
                silentAfter = ParseSilentAfter(*text);
                if (!silentAfter)
                    return fail("--silent-after " + *text + ": use ID:FRAMES, e.g. 4:100");
            } else if (arg == "--fault") {
                auto fault = sim::FaultOfName(*text);
                if (!fault)
                    return fail("--fault " + *text + ": unknown fault (see --help)");
                result.fault = *fault;
            } else {
                // What is left of the options in the condition above is --servo.
                auto servo = ParseServo(*text);
                if (!servo)
                    return fail("--servo " + *text + ": use ID[:RATE][:slave], e.g. 2:625000");
                more.push_back(*servo);
            }
        } else {
            // Words that are not options end up here too, since the program takes no plain
            // arguments.
            return fail("unknown argument " + arg + " (see --help)");
        }
    }

    if (result.robot) {
        if (oneLineOnly)
            return fail(*oneLineOnly + " cannot be used with --robot: " + WhyOneLineOnly(*oneLineOnly));
        // Removes the default servo, because PlanRobotLines fills each line itself. `first`
        // dangles from here on, and this branch returns without using it.
        result.line.servos.clear();
        for (const std::string& text : factories) {
            auto factory = ParseFactoryLine(text);
            if (!factory)
                return fail("--factory " + text + ": with --robot use LINE:N[:ID[:RATE]], N 1.." +
                            std::to_string(kMostFactoryServos) + ", e.g. legs:4 or legs:4:1:115200");
            // Repeated values for one line stay separate entries here; FactoryServosOf joins them
            // when the line is planned.
            result.factoryLines.push_back(std::move(*factory));
        }
        // No seeds are set on this path: PlanRobotLines counts them up from result.seed over all
        // the robot's lines.
        return result;
    }

    for (const std::string& text : factories) {
        auto servos = ParseFactory(text);
        if (!servos)
            return fail("--factory " + text + ": use N[:ID[:RATE]], N 1.." + std::to_string(kMostFactoryServos) +
                        ", e.g. 4 or 4:1:115200");
        // Each value adds its servos behind the earlier ones: "4" and then "2" make six.
        more.insert(more.end(), servos->begin(), servos->end());
    }
    // `first` is gone once the list grows.
    first.seed = result.seed;
    // Seeds follow the order of the servos: with --seed 1 and two more servos, they get 1, 2 and
    // 3. Servos with equal settings still have different seeds this way.
    for (std::size_t i = 0; i < more.size(); ++i) {
        more[i].seed = result.seed + std::uint32_t(i + 1);
        result.line.servos.push_back(more[i]);
    }
    // The servo of --id steps aside when --factory is used and nothing was said about it:
    // "--factory 4" leaves four servos, "--factory 4 --id 2" five. The list cannot end up empty,
    // as each accepted --factory adds at least one. Erasing after the seeds are set keeps the
    // seeds of the others the same in both cases.
    if (!factories.empty() && !firstGiven)
        result.line.servos.erase(result.line.servos.begin());
    // Looked up only now, in the final list, so a default servo that was just erased cannot match.
    if (silentAfter) {
        bool found = false;
        // The search does not stop at the first match: IDs may repeat, as with "--factory 4:1",
        // and then all servos with that ID get the count.
        for (sim::ServoConfig& servo : result.line.servos)
            if (servo.id == silentAfter->first) {
                servo.silentAfterFrames = silentAfter->second;
                found = true;
            }
        // An ID that matches nothing is an error, because the option would otherwise have no
        // effect and give no sign of it.
        if (!found)
            return fail("--silent-after: no servo has ID " + std::to_string(silentAfter->first));
    }
    return result;
}

}  // namespace torvane::simapp
