// torvane's help, as git's: the commands one line each (torvane help, --help,
// and a bare torvane on stderr), the nearest command for a mistyped one, each
// command's own options before the common ones, Ctrl+C as follow's normal
// end; --id and --rate as lists wherever several are asked for; and usage
// errors that quote an argument escaped and cut to a line.
#include <set>

#include "CliTest.h"

namespace torvane::cli::testing {
namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The commands a help lists: name -> summary, from the blocks whose heading starts with "Commands".
std::map<std::string, std::string> ListedCommands(const std::string& help)
{
    // The map drops the order of the help and keeps the last summary of a name listed twice, so
    // comparing two results compares which commands are listed and how they are described, not
    // where they stand.
    std::map<std::string, std::string> listed;
    bool on = false;
    for (const std::string& line : Lines(help)) {
        // The prefix test comes first, so line.back() is reached only for a line that is not
        // empty. Both the general heading and that of a family such as motion pass, as long as
        // they end in a colon.
        if (line.rfind("Commands", 0) == 0 && line.back() == ':') {
            on = true;
        } else if (line.empty()) {
            // A blank line closes the block, which keeps the indented rows of a later options
            // group from being read as commands.
            on = false;
        } else if (on && line.rfind("  ", 0) == 0) {
            // For a row such as "  scan    find servos", name is 2 and gap is 6, so the key is the
            // four characters "scan" and the summary starts at 10, after the padding.
            const std::size_t name = line.find_first_not_of(' ');
            const std::size_t gap = line.find(' ', name);
            // A row must carry a summary: with nothing after the name the start is npos, and
            // substr throws std::out_of_range, which fails the test.
            listed[line.substr(name, gap - name)] = line.substr(line.find_first_not_of(' ', gap));
        }
    }
    return listed;
}

TEST(Help, HelpListsEveryCommandOnALineOfItsOwnAndABareTorvaneListsThemOnStderr)
{
    const Finished help = RunTorvane({"help"});
    EXPECT_EQ(help.status, 0) << help.err;
    // This parsed list is kept as the reference for the bare call below, whose stderr holds an
    // error line too and so cannot equal the help text as a whole.
    const auto listed = ListedCommands(help.out);
    std::set<std::string> names;
    for (const auto& [name, summary] : listed) {
        names.insert(name);
        EXPECT_FALSE(summary.empty()) << name;
    }
    // The sets must be equal, so a command added to or dropped from the tool has to be changed
    // here too. Of the motion family only its own name belongs in this list; play, record and show
    // come from the family's help.
    EXPECT_EQ(names, (std::set<std::string>{"ports", "doctor", "scan", "id", "rate", "get", "set", "offset", "dump",
                                            "load", "move", "free", "follow", "pose", "motion", "robot"}))
            << help.out;
    EXPECT_EQ(RunTorvane({"--help"}).out, help.out);

    const Finished bare = RunTorvane({});
    EXPECT_EQ(bare.status, 2);
    EXPECT_EQ(bare.out, "") << "a usage error: stdout stays a script's";
    EXPECT_EQ(ListedCommands(bare.err), listed);
    // The reason for the failure stands after the list, where a user sees it last.
    EXPECT_EQ(Lines(bare.err).back(), "torvane: give a command (torvane help tells more)");

    // A family named without one of its commands behaves as the bare call does: status 2, its own
    // commands on stderr, then the error line.
    const Finished family = RunTorvane({"motion"});
    EXPECT_EQ(family.status, 2);
    std::set<std::string> motion;
    for (const auto& [name, summary] : ListedCommands(family.err))
        motion.insert(name);
    EXPECT_EQ(motion, (std::set<std::string>{"play", "record", "show"})) << family.err;
    EXPECT_EQ(Lines(family.err).back(), "torvane: give a command of torvane motion (torvane help motion tells more)");

    // One command of a single word and one of two words. For the second, asked becomes help motion
    // play and direct becomes motion play --help, and both must print the same text.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"scan"}, std::vector<std::string>{"motion", "play"}}) {
        std::vector<std::string> asked{"help"};
        asked.insert(asked.end(), command.begin(), command.end());
        std::vector<std::string> direct = command;
        direct.push_back("--help");
        const Finished viaHelp = RunTorvane(asked);
        EXPECT_EQ(viaHelp.status, 0) << command.back();
        EXPECT_EQ(viaHelp.out, RunTorvane(direct).out) << command.back();
    }
}

TEST(Help, AMistypedCommandGetsTheNearestAndNothingIsRun)
{
    // The names stand in three alphabetical runs, doctor to scan, dump to set and follow to robot.
    // The messages below are compared whole, so a new command must be put here exactly where the
    // tool prints it.
    const std::string commands = "(the commands are doctor, ports, scan, dump, get, id, load, offset, rate, set, "
                                 "follow, free, motion, move, pose, robot)";
    // "scna" and "gte" have two letters swapped and lead to one suggestion, while "xet" is one
    // letter away from both get and set, so both are offered. The unknown name is reported ahead
    // of anything about the arguments after it, and help with a wrong name gets the same answer.
    // Under motion the message gives the two words together and lists that family's commands
    // alone.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
            {{"scna"}, "unknown command \"scna\": did you mean scan? " + commands},
            {{"gte", "--id", "3"}, "unknown command \"gte\": did you mean get? " + commands},
            {{"help", "scna"}, "unknown command \"scna\": did you mean scan? " + commands},
            {{"xet"}, "unknown command \"xet\": did you mean get or set? " + commands},
            {{"motion", "plya", "walk.json"},
             "unknown command \"motion plya\": did you mean motion play? (the commands of torvane motion are play, "
             "record, show)"},
    };
    for (const auto& c : cases) {
        const Finished run = RunTorvane(c.args);
        EXPECT_EQ(run.status, 2) << c.args[0];
        // Comparing all of stderr also shows that no help text is printed around the message.
        EXPECT_EQ(run.err, "torvane: " + c.message + "\n");
        EXPECT_EQ(run.out, "");
    }
}

TEST(Help, EachHelpShowsItsOwnOptionsFirstAndTheCommonOnesInAGroupAtTheEnd)
{
    const Finished scan = RunTorvane({"scan", "--help"});
    EXPECT_EQ(scan.status, 0);
    // The line breaks in the pattern tie the heading to a line of its own, so the words "options:"
    // inside a sentence or another heading do not match.
    const std::size_t own = scan.out.find("\nOptions:\n");
    const std::size_t common = scan.out.find("\nCommon options:\n");
    // Both headings must be found before positions are compared: npos is the largest value of its
    // type, so a missing common heading would let every "before it" check below pass.
    ASSERT_NE(own, std::string::npos) << scan.out;
    ASSERT_NE(common, std::string::npos) << scan.out;
    EXPECT_LT(own, common);
    // An option that is not listed gives npos, which is not below common, so this loop catches a
    // missing row as well as a misplaced one.
    for (const char* option : {"--id", "--rate", "--read"})
        EXPECT_LT(scan.out.find("\n  " + std::string(option) + " "), common) << option;
    // find returns the first hit, so a common option that is also listed among scan's own options
    // fails here.
    for (const char* option : {"--port", "--timeout", "--json", "--dir"})
        EXPECT_GT(scan.out.find("\n  " + std::string(option) + " "), common) << option;
    EXPECT_FALSE(Contains(scan.out, "  --ids ")) << "the other spellings are taken, not listed";

    // With no options of its own, a command leaves out the first heading altogether, and the
    // common group still opens with the help option.
    const Finished get = RunTorvane({"get", "--help"});
    EXPECT_FALSE(Contains(get.out, "\nOptions:\n")) << "get has no options of its own";
    EXPECT_TRUE(Contains(get.out, "\nCommon options:\n  -h,--help "));

    // Ctrl+C ends follow with status 0, by design: its help says so, and so
    // does the exit status every servo command's help ends with.
    const Finished follow = RunTorvane({"follow", "--help"});
    EXPECT_TRUE(Contains(follow.out, "Ctrl+C is its normal end (status 0)")) << follow.out;
    for (const char* command : {"follow", "get", "move"})
        EXPECT_TRUE(Contains(RunTorvane({command, "--help"}).out, "Ctrl+C is how torvane follow ends: with status 0."))
                << command;
}

TEST_F(CliTest, AScanTakesItsIdsAndRatesAsListsUnderEitherSpelling)
{
    // Each servo answers at a rate of its own, so it is found only when both its ID and its rate
    // are asked for.
    StartLine({Servo(3, 115200), Servo(17, 625000), Servo(30, 1250000)});
    // In the first row 17 is asked for but answers only at 625000, so 3 alone is found. In the
    // second 30 is left out in the same way. In the third the range 17-30 includes both its ends,
    // and the two results come in the order of the rates.
    const struct {
        std::vector<std::string> args;
        std::string found;
    } cases[] = {
            {{"scan", "--rate", "115200", "--id", "3,17"}, "ID 3 at 115200 bit/s\n"},
            {{"scan", "--rate", "115200,625000", "--id", "3,17,30"}, "ID 3 at 115200 bit/s\nID 17 at 625000 bit/s\n"},
            {{"scan", "--rates", "625000,1250000", "--ids", "17-30"},
             "ID 17 at 625000 bit/s\nID 30 at 1250000 bit/s\n"},
    };
    for (const auto& c : cases) {
        const Finished run = OnLine(c.args);
        EXPECT_EQ(run.status, 0) << c.args[2] << ": " << run.err;
        EXPECT_EQ(run.out, c.found) << c.args[2];
    }
    // The scans above have filled the trace; without this the count of zero frames below would
    // include theirs.
    Line().ClearTrace();
    // The two spellings are one option, so giving both is refused instead of joining 3 and 4 into
    // one list, and this is settled before a frame goes out.
    const Finished twice = OnLine({"scan", "--id", "3", "--ids", "4"});
    EXPECT_EQ(twice.status, 2);
    EXPECT_EQ(twice.err, "torvane: give the IDs once, with --id or with --ids\n");
    EXPECT_EQ(FramesHeardAtAll(), 0u);
}

TEST_F(CliTest, AUsageErrorQuotesAnArgumentEscapedAndCutToALine)
{
    StartLine({Servo(1, 115200)});
    // A window title sequence ended by a BEL, then a clear screen: a terminal would obey both if
    // they were printed raw.
    const std::string hostile = "\x1b]0;x\a\x1b[2J";
    const std::string longArgument(5000, 'A');
    // The rows put the bytes wherever an argument can be quoted back: as the command, an ID list,
    // a rate, an option's name, a parameter's name or value, and a move target with and without
    // its ID.
    const std::vector<std::vector<std::string>> cases{
            {hostile},
            {longArgument},
            {"scan", "--id", hostile},
            {"scan", "--id", longArgument},
            {"get", "--rate", hostile},
            {"get", "--bogus-" + longArgument},
            {"get", hostile + longArgument},
            {"set", hostile + "=5"},
            {"set", "stretch=" + longArgument},
            {"move", longArgument},
            {"move", "3=" + longArgument},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::vector<std::string>& args = cases[i];
        Line().ClearTrace();
        const Finished run = OnLine(args);
        // Cases are named by their number, since the arguments themselves hold control bytes or
        // thousands of letters.
        const std::string name = "case " + std::to_string(i);
        EXPECT_EQ(run.status, 2) << name << ": " << run.err;
        EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << name << ": " << run.err;
        EXPECT_EQ(run.err.find('\a'), std::string::npos) << name << ": " << run.err;
        EXPECT_EQ(Lines(run.err).size(), 1u) << name << ": " << run.err;
        // The bound leaves room for the message and a shortened argument but lies far below 5000,
        // so an argument quoted in full cannot pass.
        EXPECT_LT(run.err.size(), 600u) << name << ": " << run.err;
        EXPECT_EQ(FramesHeardAtAll(), 0u) << name;
    }
    // The exact form of a cut: the first 80 bytes, then how many there were, then what the option
    // expects, so the advice survives however long the argument is.
    EXPECT_EQ(OnLine({"scan", "--id", longArgument}).err,
              "torvane: --id " + std::string(80, 'A') +
                      "... (cut at 80 of 5000 bytes): give IDs and ranges of IDs "
                      "within 0..31, e.g. 3,4 or 0-5,9\n");
}

}  // namespace
}  // namespace torvane::cli::testing
