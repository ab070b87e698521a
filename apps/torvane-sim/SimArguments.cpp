#include "SimArguments.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <utility>

#include "platform/PortDirectory.h"

namespace torvane::simapp {

namespace {

std::optional<long long> ParseNumber(const std::string& text)
{
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<int> ParseId(const std::string& text)
{
    auto id = ParseNumber(text);
    return id && *id >= 0 && *id <= 31 ? std::optional<int>(int(*id)) : std::nullopt;
}

std::optional<int> ParseRateCode(const std::string& text)
{
    auto rate = ParseNumber(text);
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
    for (std::size_t colon; (colon = text.find(':', from)) != std::string::npos; from = colon + 1)
        parts.push_back(text.substr(from, colon - from));
    parts.push_back(text.substr(from));
    auto id = ParseId(parts[0]);
    if (!id || parts.size() > 3)
        return std::nullopt;
    servo.id = *id;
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

// "ID:N"
std::optional<std::pair<int, std::size_t>> ParseSilentAfter(const std::string& text)
{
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

std::string SimUsage()
{
    return "Usage: torvane-sim [options]\n"
           "Plays Vesk 3.0 servos on a pseudo-terminal linked as COM<n> in the port-map directory,\n"
           "so that Torvane lists and opens it like a serial port.\n"
           "\n"
           "  --port COMn        port name (default: the first free name from COM" +
           std::to_string(sim::kFirstAutoPortNumber) +
           ")\n"
           "  --dir PATH         port-map directory (default: $XDG_RUNTIME_DIR/torvane/ports,\n"
           "                     else /tmp/torvane-<uid>/ports)\n"
           "  --id N             the servo's ID, 0..31 (default 1)\n"
           "  --rate R           the servo's bit rate: 115200, 625000 or 1250000 (default 115200)\n"
           "  --slave            the servo is in slave mode\n"
           "  --servo ID[:R][:slave]  one more servo on the same line (repeatable)\n"
           "  --seed N           seed of the free-mode drift (default 1)\n"
           "  --fault F          none, no-answer, short, long, bad-echo, late, bad-check, unplug\n"
           "  --silent-after ID:N  the servo with this ID takes N frames, then neither acts nor\n"
           "                     answers (one servo of the line unplugged)\n"
           "  --no-wire-delay    answer at once instead of taking the wire time\n"
           "  --latency MS       play a USB adapter: what the host receives (echo and answers)\n"
           "                     comes in packets of at most 62 bytes, each when full or MS\n"
           "                     milliseconds after its first byte came (0..1000, default 0)\n"
           "  --no-echo          play an adapter whose RX is not on the line: the servos hear\n"
           "                     and act, but nothing comes back, neither echo nor answers\n"
           "  --answers-only     play an adapter that does not hear what it sends: the servos'\n"
           "                     answers come back, the echo does not\n"
           "  --trace            print every frame and answer: time, direction, rate, hex, meaning\n"
           "  --help             this text\n"
           "  --version          the program's version\n"
           "\n"
           "Prints \"torvane-sim: COMn -> /dev/pts/N\" once the port is ready, and holds the lock\n"
           "file COMn.lock beside the link while it runs; a link whose lock file nobody holds is\n"
           "left by a servo that was killed, is not listed by Torvane and is removed by the next\n"
           "torvane-sim. Ctrl+C, SIGTERM or SIGHUP ends it within a second, the link removed first,\n"
           "whether or not anyone reads its output; a trace that is not read is cut, not waited\n"
           "for. Exit status: 0 after a clean end, 2 for a wrong argument, 3 when the port cannot\n"
           "be set up (name taken, directory not writable or not safe: every level must be a real\n"
           "directory that no other user can change, the last one owned by you).\n";
}

std::optional<SimArguments> ParseSimArguments(const std::vector<std::string>& args, std::string& error)
{
    SimArguments result;
    result.line.portMapDirectory = platform::DefaultPortMapDirectory();
    sim::ServoConfig& first = result.line.servos.front();
    std::vector<sim::ServoConfig> more;
    std::optional<std::pair<int, std::size_t>> silentAfter;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        auto fail = [&](const std::string& why) {
            error = why;
            return std::nullopt;
        };
        if (arg == "--help" || arg == "-h") {
            result.help = true;
        } else if (arg == "--version") {
            result.version = true;
        } else if (arg == "--slave") {
            first.slave = true;
        } else if (arg == "--trace") {
            result.trace = true;
        } else if (arg == "--no-wire-delay") {
            result.line.noWireDelay = true;
        } else if (arg == "--no-echo") {
            result.line.noEcho = true;
        } else if (arg == "--answers-only") {
            result.line.answersOnly = true;
        } else if (arg == "--port" || arg == "--dir" || arg == "--id" || arg == "--rate" || arg == "--seed" ||
                   arg == "--fault" || arg == "--servo" || arg == "--latency" || arg == "--silent-after") {
            auto text = value();
            if (!text)
                return fail(arg + " needs a value");
            if (arg == "--port") {
                result.line.portName = *text;
            } else if (arg == "--dir") {
                result.line.portMapDirectory = *text;
            } else if (arg == "--id") {
                auto id = ParseId(*text);
                if (!id)
                    return fail("--id " + *text + ": an ID is 0..31");
                first.id = *id;
            } else if (arg == "--rate") {
                auto code = ParseRateCode(*text);
                if (!code)
                    return fail("--rate " + *text + ": use 115200, 625000 or 1250000");
                first.rateCode = *code;
            } else if (arg == "--seed") {
                auto seed = ParseNumber(*text);
                if (!seed || *seed < 0 || *seed > 0xFFFFFFFFLL)
                    return fail("--seed " + *text + ": a number 0..4294967295");
                first.seed = std::uint32_t(*seed);
            } else if (arg == "--latency") {
                auto latency = ParseNumber(*text);
                if (!latency || *latency < 0 || *latency > 1000)
                    return fail("--latency " + *text + ": milliseconds, 0..1000");
                result.line.adapterLatency = std::chrono::milliseconds(*latency);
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
                auto servo = ParseServo(*text);
                if (!servo)
                    return fail("--servo " + *text + ": use ID[:RATE][:slave], e.g. 2:625000");
                more.push_back(*servo);
            }
        } else {
            return fail("unknown argument " + arg + " (see --help)");
        }
    }
    for (std::size_t i = 0; i < more.size(); ++i) {
        more[i].seed = first.seed + std::uint32_t(i + 1);
        result.line.servos.push_back(more[i]);
    }
    if (silentAfter) {
        bool found = false;
        for (sim::ServoConfig& servo : result.line.servos)
            if (servo.id == silentAfter->first) {
                servo.silentAfterFrames = silentAfter->second;
                found = true;
            }
        if (!found) {
            error = "--silent-after: no servo has ID " + std::to_string(silentAfter->first);
            return std::nullopt;
        }
    }
    return result;
}

}  // namespace torvane::simapp
