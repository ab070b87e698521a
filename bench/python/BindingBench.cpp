// What a script pays for calling the servo core through the Python module:
// the same exchanges timed through the binding (binding_exchange.py, run by
// python3 in a process of its own) and through the C++ core, in alternating
// rounds against torvane-sim answering at once, so a busy machine slows both
// alike. Prints Markdown; never fails on time.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Samples.h"
#include "SimProcess.h"
#include "TemporaryDirectory.h"
#include "servo/ParameterTable.h"
#include "servo/tasks/LineOpening.h"

namespace {

using namespace torvane;

constexpr int kRate = 1250000;
constexpr int kServoId = 1;
constexpr int kRounds = 10;
// Handed to the script as an argument too, so both sides take the same number of samples: ten
// rounds of 100 give 1000 calls behind a median.
constexpr int kRunsPerRound = 100;

using bench::Samples;

// One call to compare, as a table row and as the work of the C++ side. The key joins the two
// sides: samples are stored under it, and the script's output must use the same word, or its times
// land in an entry that no row reads.
struct Exchange {
    const char* key;  // as binding_exchange.py names it
    const char* name;
    std::function<bool(session::ServoSession&)> once;
};

const session::ServoAddress kServo{kServoId, kRate};

std::vector<Exchange> Exchanges()
{
    return {
            {"free", "free request: `servo.free()` (3 + 3 bytes)",
             [](session::ServoSession& session) { return session.Free(kServo).ok(); }},
            {"get-one", "one parameter: `servo.get(\"stretch\")` (block read, 2 + 60 bytes)",
             [](session::ServoSession& session) {
                 // Reads the whole block for a single value, as the row's name says, so this
                 // differs from "get-all" in the decoding and not in the traffic. The check on the
                 // decoded value makes the decoding part of the result.
                 const auto block = session.ReadBlock(kServo);
                 return block.ok() && servo::DecodeParameter(block.value, servo::ParameterNamed("stretch")) >= 0;
             }},
            {"get-all", "every parameter: `servo.get()`, a dict (block read)",
             [](session::ServoSession& session) {
                 const auto block = session.ReadBlock(kServo);
                 // Decodes the complete block before it looks up one parameter, to match the
                 // binding's call that returns them all.
                 return block.ok() && servo::DecodeBlock(block.value).Get(servo::ParameterNamed("version")).has_value();
             }},
    };
}

// One round of the C++ side. The line is opened before any sample is taken, so opening does not
// count, and it belongs to `opening`, which is gone on return, before RunBinding() starts its
// process on the same port. Samples add up in the caller's map from round to round.
void RunCore(const std::filesystem::path& directory, std::map<std::string, Samples>& samples)
{
    tasks::LineRequest request;
    request.port = "COM9";
    request.portMapDirectory = directory;
    const tasks::LineOpening opening = tasks::OpenLine(request);
    if (!opening.ok())
        throw std::runtime_error(opening.message);
    for (const Exchange& exchange : Exchanges()) {
        samples[exchange.key].Run(kRunsPerRound, [&] { return exchange.once(opening.line->Session()); });
    }
}

void RunBinding(const std::filesystem::path& directory, std::map<std::string, Samples>& samples)
{
    // Run through the shell, so the PYTHONPATH setting holds for this one command. The script
    // takes its arguments by position: directory, bit rate, servo ID, runs.
    const std::string command = std::string("PYTHONPATH=") + TORVANE_PYTHON_MODULE_DIR + " " + TORVANE_PYTHON + " " +
                                TORVANE_BINDING_SCRIPT + " " + directory.string() + " " + std::to_string(kRate) + " " +
                                std::to_string(kServoId) + " " + std::to_string(kRunsPerRound);
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot run: " + command);
    std::string output;
    char buffer[4096];
    // Reads until the script closes its output, before waiting for it to end; a child with more to
    // write than the pipe holds would otherwise block. A line longer than the buffer arrives in
    // pieces and is joined again by the appending.
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    // Non-zero for a failed exit as well as for a script ended by a signal. The text read so far
    // goes into the message, since it may tell why.
    if (::pclose(pipe) != 0)
        throw std::runtime_error("failed: " + command + "\n" + output);
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // One line holds the key, the CPU time, the failures and then the wall times. "free 5200 0
        // 48.1 47.9" adds 5200 to cpuUs, nothing to failures and two samples to wallUs. A stream
        // for the single line makes the inner loop stop at its end.
        std::istringstream words(line);
        std::string key;
        double cpu = 0;
        int failures = 0;
        words >> key >> cpu >> failures;
        Samples& into = samples[key];
        into.cpuUs += cpu;
        into.failures += failures;
        for (double wall = 0; words >> wall;)
            into.wallUs.push_back(wall);
    }
}

void Report(const std::filesystem::path& directory)
{
    const bench::SimProcess sim(directory,
                                {"--id", std::to_string(kServoId), "--rate", std::to_string(kRate), "--no-wire-delay"});
    // Kept outside the loop, so the medians are taken over the samples of all rounds together and
    // not per round.
    std::map<std::string, Samples> core, binding;
    for (int round = 0; round < kRounds; ++round) {
        RunCore(directory, core);
        RunBinding(directory, binding);
    }
    std::printf("### Calls at %d bit/s, virtual servo answering at once\n\n", kRate);
    std::printf("Medians of %d calls each, taken in %d alternating rounds; CPU is the calling process's CPU time per "
                "call (python3's for the binding, the interpreter included). Both run the fast style with its "
                "derived waits. Overhead is the binding's median minus the core's.\n\n",
                kRounds * kRunsPerRound, kRounds);
    std::printf("| call | core: time | binding: time | overhead per call | binding / core | core: CPU | "
                "binding: CPU | CPU overhead per call |\n|---|---|---|---|---|---|---|---|\n");
    for (const Exchange& exchange : Exchanges()) {
        const Samples& c = core[exchange.key];
        const Samples& b = binding[exchange.key];
        // Overhead is a difference and the next figure a ratio: medians of 60 us for the binding
        // and 45 us for the core print 15.0 us and 1.33.
        std::printf("| %s%s | %.0f us | %.0f us | %.1f us | %.2f | %.1f us | %.1f us | %.1f us |\n", exchange.name,
                    bench::FailureNote("core", c, "binding", b).c_str(), c.Median(), b.Median(),
                    b.Median() - c.Median(), b.Median() / c.Median(), c.CpuPerRun(), b.CpuPerRun(),
                    b.CpuPerRun() - c.CpuPerRun());
        std::fflush(stdout);
    }
}

}  // namespace

int main()
{
    return bench::RunWithTemporaryDirectory("python bench",
                                            [](const std::filesystem::path& directory) { Report(directory); });
}
