// The servo tasks that need no line: which port to open, parameter values by
// name, what a write changes, and the .SVB file of a servo's settings.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <variant>

#include "SavedFileBlocks.h"
#include "ServoReplies.h"
#include "SimLine.h"
#include "files/FileBytes.h"
#include "servo/tasks/LineOpening.h"
#include "servo/tasks/ParameterChanges.h"
#include "servo/tasks/ParameterFileTransfer.h"

namespace torvane::tasks {

using servo::DecodeParameter;
using servo::EncodeParameter;
using servo::ParameterBlock;
using servo::ParameterNamed;
using servo::PortAccess;
using servo::PortReport;

namespace {

namespace fs = std::filesystem;

// A path that cannot be opened gives an empty string, not an error, so a file that was never
// written shows up as a mismatch against the expected bytes.
std::string FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string Fixture(const char* name) { return FileBytes(fs::path(TORVANE_FILES_FIXTURES) / name); }

// A port that was asked for wins outright, even when it is not among those present: COM9 is chosen
// from an empty list. Only without one does the list decide, and then it must hold exactly one
// name. None gives NoPort and two give SeveralPorts, both with no port chosen.
TEST(ChoosePort, TheAskedPortElseTheOnlyOnePresent)
{
    struct Case {
        std::optional<std::string> asked;
        std::vector<std::string> present;
        std::optional<std::string> chosen;
        LineProblem problem;
    };
    const Case cases[] = {
            {"COM9", {}, "COM9", LineProblem::None},
            {"/dev/ttyUSB0", {"COM1", "COM9"}, "/dev/ttyUSB0", LineProblem::None},
            {std::nullopt, {"COM101"}, "COM101", LineProblem::None},
            {std::nullopt, {}, std::nullopt, LineProblem::NoPort},
            {std::nullopt, {"COM1", "COM9"}, std::nullopt, LineProblem::SeveralPorts},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked.value_or("(none asked)") + " among " + std::to_string(c.present.size()));
        const PortChoice choice = ChoosePort(c.asked, c.present);
        EXPECT_EQ(choice.port, c.chosen);
        EXPECT_EQ(choice.problem, c.problem);
    }
}

TEST(ChoosePort, SeveralPortsSayWhetherEachCanBeOpenedAndSuggestOneThatCan)
{
    // Sets only the three fields these cases compare by; the rest of the report keeps its
    // defaults.
    const auto port = [](const char* name, PortAccess access, const char* problem) {
        PortReport report;
        report.name = name;
        report.access = access;
        report.problem = problem;
        return report;
    };
    const PortReport ownersOnly =
            port("COM1", PortAccess::NotPermitted, "permission denied — only its owner may open it");
    const PortReport held = port("COM7", PortAccess::Busy, "busy — held by minicom (pid 42)");
    const PortReport usable = port("COM42", PortAccess::Usable, "");
    struct Case {
        std::vector<PortReport> survey;
        const char* text;
        std::optional<std::string> suggested;
    };
    // The text lists the ports in survey order, not sorted by name or by access: COM7, COM42, COM1
    // in the second row. The closing "none of which can be opened" appears only when nothing is
    // usable, the same case in which no port is suggested.
    const Case cases[] = {
            {{ownersOnly, usable},
             "several ports (COM1: permission denied — only its owner may open it; COM42: can be opened)",
             "COM42"},
            {{held, usable, ownersOnly},
             "several ports (COM7: busy — held by minicom (pid 42); COM42: can be opened; COM1: permission denied — "
             "only its owner may open it)",
             "COM42"},
            {{ownersOnly, held},
             "several ports (COM1: permission denied — only its owner may open it; COM7: busy — held by minicom "
             "(pid 42)), none of which can be opened",
             std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SeveralPortsText(c.survey), c.text);
        EXPECT_EQ(OpenablePort(c.survey), c.suggested) << c.text;
    }
}

TEST(ChangesBetween, NamesEveryValueThatDiffersInTableOrder)
{
    const ParameterBlock before = servo::testing::GoodBlock();
    ParameterBlock after = before;
    // limit-high is changed before stretch, yet stretch is expected first, so the result follows
    // the parameter table and not the order of the writes.
    EncodeParameter(after, ParameterNamed("limit-high"), 9000);
    EncodeParameter(after, ParameterNamed("stretch"), 30);
    // The raw change makes the blocks differ without adding an entry, because the comparison goes
    // by parameter and not by block position.
    after.SetValue(0, 1, 9);  // a position no parameter owns
    EXPECT_EQ(ChangesBetween(before, after),
              (std::vector<ParameterChange>{
                      {&ParameterNamed("stretch"), DecodeParameter(before, ParameterNamed("stretch")), 30},
                      {&ParameterNamed("limit-high"), DecodeParameter(before, ParameterNamed("limit-high")), 9000}}));
    EXPECT_TRUE(ChangesBetween(before, before).empty());
}

using servo::testing::FactoryBlock;
using servo::testing::OtherEndBlock;

TEST(ParameterFileText, IsWhatTheWindowSavesAfterReadingTheBlock)
{
    // The whole text is compared with a stored file, so key order, line ends and number format
    // count as well as the values.
    EXPECT_EQ(ParameterFileTextOf(FactoryBlock()), Fixture("factory.SVB"));
    EXPECT_EQ(ParameterFileTextOf(OtherEndBlock()), Fixture("other.SVB"));
}

// GoogleTest builds a new fixture object for each test, so the tests get a folder of their own and
// may reuse file names.
class DumpFiles : public ::testing::Test {
protected:
    fs::path Path(const char* name) const { return directory_.Path() / name; }
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before the next call reads it. An existing file is truncated first.
    void Write(const fs::path& path, const std::string& bytes) const { std::ofstream(path, std::ios::binary) << bytes; }

    servo::testing::TempFolder directory_;
};

TEST_F(DumpFiles, ALoadTakesTheFileOnlyWhenEveryValueFitsAndNamesTheDefaultsItFills)
{
    // The twelve keys other than STR with their defaults, in the order in which a load must list
    // them; the vectors are compared element by element.
    const char* const missingButStretch[] = {"SPD=100", "TMP=128",   "CUR=128", "PUNCH=5", "DBAND=3",     "DUMP=128",
                                             "SAF=100", "REVERSE=0", "KRKR=0",  "SLAVE=0", "LIM_L=11500", "LIM_R=3500"};
    // The loop stops at the message for a row with a refusal, so the filled, stretch and speed
    // columns count only in rows that load.
    struct Case {
        const char* name;
        std::string text;
        bool onlyPresent;
        std::optional<std::string> refusal;
        std::vector<std::string> filled;
        std::optional<int> stretch;
        std::optional<int> speed;
    };
    const std::vector<std::string> allButStretch(std::begin(missingButStretch), std::end(missingButStretch));
    // Text that is no integer is treated as if the key were absent: SPD=fast leaves speed unset
    // when only present keys are wanted. An integer outside the range refuses the load instead.
    // 999 can still be held as a value and is reported under the parameter's name, while
    // 99999999999 does not fit 32 bits and is reported under its file key, STR.
    const Case cases[] = {
            {"one key", "[Torvane]\r\nSTR=80\r\n", false, std::nullopt, allButStretch, 80, 100},
            {"one key, only present", "[Torvane]\r\nSTR=80\r\n", true, std::nullopt, {}, 80, std::nullopt},
            {"no integer takes its default",
             "[Torvane]\r\nSTR=80\r\nSPD=fast\r\n",
             true,
             std::nullopt,
             {},
             80,
             std::nullopt},
            {"a value out of range",
             "[Torvane]\r\nSTR=999\r\nSPD=50\r\n",
             true,
             "stretch 999 is out of range 1..127",
             {},
             999,
             50},
            {"below its range", "[Torvane]\r\nPUNCH=0\r\n", false, "punch 0 is out of range 1..10", {}, 100, 100},
            {"too large for an integer",
             "[Torvane]\r\nSTR=99999999999\r\n",
             false,
             "STR=99999999999 is outside 1..127",
             {},
             100,
             100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(Path("load.SVB"), c.text);
        const FileLoad load = ReadFileLoad(Path("load.SVB"), c.onlyPresent);
        // Must be an ASSERT: the next check dereferences the optional.
        if (c.refusal) {
            ASSERT_TRUE(load.refusal);
            EXPECT_EQ(*load.refusal,
                      "cannot load " + Path("load.SVB").string() + ": " + *c.refusal + "; nothing was written");
            continue;
        }
        // The message is evaluated only when the check fails, so an empty refusal is not
        // dereferenced in a good load.
        EXPECT_FALSE(load.refusal) << *load.refusal;
        EXPECT_EQ(load.filledWithDefaults, c.filled);
        EXPECT_EQ(load.values.Get(ParameterNamed("stretch")), c.stretch);
        EXPECT_EQ(load.values.Get(ParameterNamed("speed")), c.speed);
        // The offset is not among the twelve defaults either: it stays unset even when the load
        // fills in the missing keys.
        EXPECT_FALSE(load.values.Get(ParameterNamed("offset")));
    }
    Write(Path("speed.SVB"), "[Torvane]\r\nSTR=80\r\nSPD=fast\r\n");
    EXPECT_EQ(ReadFileLoad(Path("speed.SVB"), false).filledWithDefaults, allButStretch)
            << "a value that is no integer is listed as a default";
    // A file that cannot be read throws, whereas unsuitable values come back as a refusal in the
    // result.
    EXPECT_THROW(ReadFileLoad(Path("absent.SVB"), false), files::FileError);
}

TEST_F(DumpFiles, ANewFileOrAParameterFileIsWrittenWithTheWindowsBytes)
{
    SaveDump(Path("new.SVB"), FactoryBlock());
    EXPECT_EQ(FileBytes(Path("new.SVB")), Fixture("factory.SVB"));
    // The [Torvane] section is what makes this a parameter file, despite the .txt name and the
    // comment line above it. Saving replaces the whole file: neither the comment nor STR=5
    // survives, as the exact comparison shows.
    Write(Path("old.txt"), "; mine\r\n[Torvane]\r\nSTR=5\r\n");
    SaveDump(Path("old.txt"), OtherEndBlock());
    EXPECT_EQ(FileBytes(Path("old.txt")), Fixture("other.SVB"));
}

TEST_F(DumpFiles, AnythingElseAtThePathIsLeftAsItWas)
{
    const std::string notes = "my notes, not a parameter file\n";
    Write(Path("notes.txt"), notes);
    fs::create_directory(Path("folder"));
    ::mkfifo(Path("fifo").c_str(), 0600);
    // A plain blocking open of a FIFO waits until the other end is opened, so a check that opened
    // the path before looking at its type would hang here. SaveDump is called on its own too,
    // since it has to refuse without a prior CheckDumpTarget.
    for (const char* name : {"notes.txt", "folder", "fifo"}) {
        EXPECT_THROW(CheckDumpTarget(Path(name)), files::FileError) << name;
        EXPECT_THROW(SaveDump(Path(name), FactoryBlock()), files::FileError) << name;
    }
    EXPECT_EQ(FileBytes(Path("notes.txt")), notes);
    // A missing parent folder is an error and is not created along the way.
    EXPECT_THROW(SaveDump(Path("missing/x.SVB"), FactoryBlock()), files::FileError);
    EXPECT_FALSE(fs::exists(Path("missing")));
}

}  // namespace
}  // namespace torvane::tasks
