// torvane on slow USB adapters (the virtual servo's latency timer) with its
// own waits, learnt from the echo, on a line without echo, and behind an
// adapter that does not hear what it sends.
#include "CliTest.h"

namespace torvane::cli::testing {
namespace {

// Tells whether part occurs anywhere in text. An empty part is found in every text, so a check
// with one proves nothing.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

constexpr const char* kNoEcho = "no echo came back: the adapter's TX and RX must both be on the servo line "
                                "(half-duplex), and the line needs power";

// Starts with a space so that it can follow a port name directly, as it does in the doctor's
// findings. The error of a command puts the device in brackets between the two, so there it is
// looked for without the port.
constexpr const char* kUnechoed =
        " does not echo what it sends: Torvane needs an adapter whose RX hears its TX on the one servo wire";

// What comes back to the host: everything, nothing, or the servos' answers alone.
enum class Hears { Everything, Nothing, AnswersOnly };

// Runs the command line against a simulated line whose adapter may be slow or lose the echo.
// StartAdapterLine() has to come first in a test, because Learning() takes the port from the line
// it creates.
class AdapterTest : public CliTest {
protected:
    // Servo 3 at 115200, 17 at 625000 and 30 at 1250000, wire time modelled.
    void StartAdapterLine(std::chrono::milliseconds latency, Hears hears = Hears::Everything)
    {
        sim::LineOptions options;
        options.portMapDirectory = PortDirectory();
        // The order matters to tests that pick a servo by its place, such as Line().Servo(1),
        // which is ID 17.
        options.servos = {Servo(3, 115200), Servo(17, 625000), Servo(30, 1250000)};
        options.adapterLatency = latency;
        // Both flags come from one Hears value, so at most one of them is set.
        options.noEcho = hears == Hears::Nothing;
        options.answersOnly = hears == Hears::AnswersOnly;
        line_ = std::make_unique<sim::ServoLine>(options);
    }

    // No --timeout: the waits are the program's own.
    Finished Learning(std::vector<std::string> args) const
    {
        // args is a copy, so the caller's list stays as it was. The port goes last, after values
        // such as stretch=90.
        args.insert(args.end(), {"--port", line_->PortName()});
        return Run(args);
    }
};

// The parameter is the adapter's latency in milliseconds.
class SlowAdapterTest : public AdapterTest, public ::testing::WithParamInterface<int> {};

TEST_P(SlowAdapterTest, EveryCommandWorksWithTheWaitsLearntFromTheEcho)
{
    StartAdapterLine(std::chrono::milliseconds(GetParam()));
    const Finished scan = Learning({"scan", "--json"});
    ASSERT_EQ(scan.status, 0) << scan.err;
    std::vector<std::pair<int, int>> found;
    for (const nlohmann::json& servo : JsonLines(scan.out))
        found.emplace_back(servo["id"], servo["rate"]);
    EXPECT_EQ(found, (std::vector<std::pair<int, int>>{{3, 115200}, {17, 625000}, {30, 1250000}}));

    // No --rate is given, so the command has to find the rate of servo 17 by itself while the
    // answers come late.
    const Finished probed = Learning({"get", "--id", "17", "--json", "stretch"});
    EXPECT_EQ(probed.status, 0) << probed.err;
    const Finished set = Learning({"set", "--id", "30", "--rate", "1250000", "stretch=90"});
    EXPECT_EQ(set.status, 0) << set.err;
    // A separate run of the program, so the 90 has to come from the servo and not from what the
    // set command remembered.
    const Finished read = Learning({"get", "--id", "30", "--rate", "1250000", "--json", "stretch"});
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(JsonLines(read.out).at(0)["parameters"]["stretch"], 90) << read.out;
    const Finished moved = Learning({"move", "--id", "30", "--rate", "1250000", "8000"});
    EXPECT_EQ(moved.status, 0) << moved.err;
    const Finished follow = Learning({"follow", "--id", "30", "--rate", "1250000", "--count", "20", "--json"});
    EXPECT_EQ(follow.status, 0) << follow.err;
    EXPECT_EQ(JsonLines(follow.out).size(), 20u);
    const std::string saved = File("servo3.SVB").string();
    // Has to run before load, which reads back the very file written here.
    const Finished dump = Learning({"dump", "--id", "3", "--rate", "115200", saved});
    EXPECT_EQ(dump.status, 0) << dump.err;
    const Finished load = Learning({"load", "--id", "3", "--rate", "115200", saved});
    EXPECT_EQ(load.status, 0) << load.err;
}

TEST_P(SlowAdapterTest, ABlockAnswerTooLongIsRefusedWhetherOrNotAnExchangeTaughtTheLatency)
{
    // The 62 bytes come in one full packet at once, the 6 extra ones a
    // latency later.
    StartAdapterLine(std::chrono::milliseconds(GetParam()));
    Line().SetFault(sim::Fault::LongAnswer);
    // With --rate the block is asked for at once; without it the rate must be searched for first,
    // and those exchanges teach the latency. Either way the program has to wait for the late extra
    // bytes, or the first 62 would pass for a good block.
    for (const std::vector<std::string>& get : {std::vector<std::string>{"get", "--id", "3", "--rate", "115200"},
                                                std::vector<std::string>{"get", "--id", "3"}}) {
        const Finished run = Learning(get);
        // A bad answer from a servo ends with 1, while a line that cannot be used ends with 3 in
        // the tests below.
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_TRUE(Contains(run.err, "servo 3 at 115200 bit/s on " + Line().PortName() + ": answer too long"))
                << run.err;
        EXPECT_EQ(run.out, "");
    }
}

// Runs each SlowAdapterTest twice, at 16 and at 32 ms. The AdapterTest cases below are not
// repeated.
INSTANTIATE_TEST_SUITE_P(LatencyMs, SlowAdapterTest, ::testing::Values(16, 32));

TEST_F(AdapterTest, AnAdapterThatDoesNotHearWhatItSendsIsNamedAlikeByEveryCommand)
{
    StartAdapterLine(std::chrono::milliseconds(0), Hears::AnswersOnly);
    const std::string unechoed = Line().PortName() + kUnechoed;
    // The argument is a place in the list and not an ID: 1 is servo 17, the one the move below
    // addresses.
    const int targetBefore = Line().Servo(1).target;
    // Covers a search, a command that acts, a read at a known rate and a read that has to look for
    // its servo, since each could meet the lacking echo at a different step.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"scan"}, std::vector<std::string>{"move", "--id", "17", "--rate", "625000", "7600"},
          std::vector<std::string>{"get", "--id", "3", "--rate", "115200"}, std::vector<std::string>{"get"}}) {
        const Finished run = Learning(command);
        EXPECT_EQ(run.status, 3) << command[0] << ": " << run.err;
        // The command line names the device beside the port, as for every port failure.
        EXPECT_EQ(run.err.rfind("torvane: " + Line().PortName() + " (", 0), 0u) << command[0] << ": " << run.err;
        EXPECT_TRUE(Contains(run.err, kUnechoed)) << command[0] << ": " << run.err;
        EXPECT_EQ(run.out, "") << command[0];
    }
    EXPECT_EQ(Line().Servo(1).target, targetBefore);  // the move sent no position

    // The doctor reports the fault as a finding on its normal output and ends with 1, where the
    // other commands fail with 3.
    const Finished doctor = Learning({"doctor", "--json"});
    EXPECT_EQ(doctor.status, 1) << doctor.err;
    std::size_t named = 0;
    for (const nlohmann::json& finding : JsonLines(doctor.out)) {
        if (finding["check"] != "echo")
            continue;
        EXPECT_EQ(finding["verdict"], "problem") << finding.dump();
        EXPECT_TRUE(Contains(finding["found"], unechoed)) << finding.dump();
        EXPECT_TRUE(Contains(finding["fix"], "an adapter that echoes what it sends")) << finding.dump();
        // Changing a servo's rate does not bring the echo back, so that advice must not appear.
        EXPECT_FALSE(Contains(finding["fix"], "torvane rate --set")) << finding.dump();
        ++named;
    }
    // Without this count, a doctor that gave no echo finding at all would pass the loop above.
    EXPECT_EQ(named, 3u) << doctor.out;
}

TEST_F(AdapterTest, ALineWithoutEchoIsALineFaultNamingTheWiring)
{
    StartAdapterLine(std::chrono::milliseconds(0), Hears::Nothing);
    const Finished scan = Learning({"scan"});
    // A line without echo must not look like one where no servo was found: the scan fails instead
    // of ending with an empty list.
    EXPECT_EQ(scan.status, 3) << scan.err;
    EXPECT_TRUE(Contains(scan.err, kNoEcho)) << scan.err;
    EXPECT_TRUE(Contains(scan.err, "no probe at 115200, 625000, 1250000 bit/s got its echo")) << scan.err;
    EXPECT_EQ(scan.out, "");
    for (const std::vector<std::string>& get : {std::vector<std::string>{"get", "--id", "3", "--rate", "115200"},
                                                std::vector<std::string>{"get", "--id", "3"}}) {
        const Finished run = Learning(get);
        EXPECT_EQ(run.status, 3) << run.err;
        EXPECT_TRUE(Contains(run.err, kNoEcho)) << run.err;
    }
}

// A servo that answers with a damaged block is neither found nor absent, so the scan has to list
// it and still end with 1.
TEST_F(AdapterTest, AScanListsTheProbesAnsweredBadly)
{
    StartLine({Servo(1, 115200)});
    Line().SetFault(sim::Fault::ShortAnswer);
    const Finished text = OnLine({"scan", "--ids", "0-2", "--rates", "115200"});
    EXPECT_EQ(text.status, 1) << text.err;
    // The whole output is compared: IDs 0 and 2 were probed too, but their silence earns no line.
    EXPECT_EQ(text.out, "ID 1 at 115200 bit/s answered badly (short answer)\n");
    const Finished json = OnLine({"scan", "--ids", "1", "--rates", "115200", "--json"});
    // With --json the failure itself is a second object after the probe's, so a reader must not
    // take each line for a servo.
    ASSERT_EQ(JsonLines(json.out).size(), 2u) << json.out;
    EXPECT_EQ(JsonLines(json.out)[0]["answered_badly"], "short answer");
    EXPECT_EQ(JsonLines(json.out)[1]["status"], 1);  // and why the scan failed
}

}  // namespace
}  // namespace torvane::cli::testing
