// What other users and the system choose — a lock holder's process name, file
// names, a link in /tmp, the terminal a port name leads to — is shown escaped,
// keeps the JSON valid and never decides where frames or files go.
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "CliTest.h"
#include "servo/PosixPort.h"

namespace torvane::cli::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// lchown takes a bare number, so no account with this ID has to exist; it only has to differ from
// the user who runs the test.
constexpr uid_t kOtherUser = 4242;
const std::string kHostileName = "\x1b]0;x\a\x1b[2J\xff";  // sets the title, clears the screen, no UTF-8
// Each control byte and each byte that is no UTF-8 becomes a backslash, an x and two hex digits,
// so BEL turns into the four characters \x07, while printable bytes such as ]0;x stay as they are.
const std::string kHostileNameShown = "\\x1b]0;x\\x07\\x1b[2J\\xff";

// Empty output counts as a failure, so a command that prints nothing cannot pass as valid JSON.
// The parser also throws on bytes that are no UTF-8 and on raw control characters inside a string,
// which are the two ways a hostile name can spoil a line.
bool ParsesAsJsonLines(const std::string& text)
{
    try {
        return !JsonLines(text).empty();
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

// This process's name as /proc/<pid>/comm shows it (any user may set their own).
class ProcessName {
public:
    // The old name is read before the new one is set, or the destructor would have nothing to
    // restore. Linux cuts a name after 15 bytes; kHostileName has 11. The call names the calling
    // thread, and /proc/<pid>/comm shows that of the main thread, so the object has to be made
    // there.
    explicit ProcessName(const std::string& name)
    {
        ::prctl(PR_GET_NAME, saved_);
        ::prctl(PR_SET_NAME, name.c_str());
    }
    ~ProcessName() { ::prctl(PR_SET_NAME, saved_); }
    // A copy would restore the name a second time, perhaps while the first object still needs the
    // hostile one.
    ProcessName(const ProcessName&) = delete;
    ProcessName& operator=(const ProcessName&) = delete;

private:
    // PR_GET_NAME writes at most 16 bytes with the closing NUL, so the text is always terminated.
    char saved_[17] = {};
};

TEST_F(CliTest, ALockHoldersNameReachesNoTerminalRawAndKeepsJsonValid)
{
    StartLine({Servo(1, 115200)});
    // The test process itself holds the port's lock, so the name set below is the one the tool
    // finds for the holder. Both objects must live until the last run in this test.
    servo::PosixPort holder;
    ASSERT_TRUE(holder.Open(Line().PortName(), 115200, PortDirectory()).ok());
    ProcessName name(kHostileName);

    const Finished ports = Run({"ports"});
    EXPECT_EQ(ports.status, 0) << ports.err;
    EXPECT_EQ(ports.out.find('\x1b'), std::string::npos) << ports.out;
    EXPECT_NE(ports.out.find("busy — held by " + kHostileNameShown + " (pid "), std::string::npos) << ports.out;

    // The name ends in the byte 0xff, which no UTF-8 text contains, so copying it unchanged into
    // the JSON would make the parser throw.
    const Finished json = Run({"ports", "--json"});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_TRUE(ParsesAsJsonLines(json.out)) << json.out;

    // A port held by another process ends the command with the port's status 3, before any frame
    // is sent to the servo.
    const Finished get = OnLine({"get"});
    EXPECT_EQ(get.status, 3) << get.err;
    EXPECT_EQ(get.err.find('\x1b'), std::string::npos) << get.err;
    EXPECT_NE(get.err.find("held by " + kHostileNameShown), std::string::npos) << get.err;
    EXPECT_EQ(FramesHeardAtAll(), 0u);
}

TEST_F(CliTest, DumpAndLoadReportTheirOutcomeForAFileNameThatIsNoUtf8)
{
    StartLine({Servo(1, 115200)});
    // A Linux file name is a string of bytes, so this one is legal although it holds an ESC and is
    // no UTF-8.
    const std::string file = File("arm\xff\x1b[2J.SVB").string();
    const Finished dump = OnLine({"dump", file, "--json"});
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_TRUE(ParsesAsJsonLines(dump.out)) << dump.out;
    // Only what is shown is escaped: the file on disk has the name exactly as given, and the load
    // below finds it under the same bytes.
    EXPECT_TRUE(fs::exists(file));

    const Finished load = OnLine({"load", file, "--json"});
    EXPECT_EQ(load.status, 0) << load.err;
    EXPECT_TRUE(ParsesAsJsonLines(load.out)) << load.out;

    // The same dump again without --json, because plain text and JSON have different rules for
    // what must be escaped.
    const Finished text = OnLine({"dump", file});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out.find('\x1b'), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("arm\\xff\\x1b[2J.SVB"), std::string::npos) << text.out;
}

TEST_F(CliTest, AWarningNamesAHostileFileEscaped)
{
    StartLine({Servo(1, 115200)});
    const fs::path file = File(kHostileName + ".SVB");
    // The file holds one key only, which brings on the warning about the keys it lacks. The
    // unnamed stream is closed at the end of the statement, so the contents are on disk before the
    // tool reads them.
    std::ofstream(file, std::ios::binary) << "[Torvane]\r\nSTR=60\r\n";
    const Finished load = OnLine({"load", file.string(), "--dry-run", "--id", "1", "--rate", "115200"});
    EXPECT_EQ(load.status, 0) << load.err;
    EXPECT_EQ(load.err.find('\x1b'), std::string::npos) << load.err;
    // The escaped name contains no slash, so File can build the expected path from it as from any
    // other name.
    EXPECT_NE(load.err.find("torvane: warning: " + File(kHostileNameShown).string() + ".SVB: the keys it lacks"),
              std::string::npos)
            << load.err;
}

// A motion file's frame names and labels, on the play's progress line (a
// terminal) and in its table, as JSON can write them: \u escapes.
TEST_F(CliTest, AMotionsNamesReachNoTerminalRaw)
{
    StartLine({Servo(3, 1250000)});
    const std::string name = R"(\u001b]0;x\u0007\u001b[2J)";
    const std::string shown = "\\x1b]0;x\\x07\\x1b[2J";
    const fs::path file = File("named.json");
    std::ofstream(file) << R"({"torvane_motion": 1, "rate": 1250000, "servos": {"3": ")" + name +
                                   R"("}, "frames": [{"name": ")" + name +
                                   R"(", "duration_ms": 40, "positions": {"3": 7000}},
        {"name": ")" + name + R"(", "duration_ms": 40, "positions": {"3": 7100}}]})";

    // The progress line is what is tested here, so stderr has to be a terminal for this run.
    const Finished play = OnLine({"motion", "play", file.string()}, {.stderrOnTerminal = true});
    EXPECT_EQ(play.status, 0) << play.err;
    EXPECT_NE(play.err.find("frame 2 (\"" + shown + "\")"), std::string::npos) << play.err;
    const Finished show = Run({"motion", "show", file.string()});
    EXPECT_EQ(show.status, 0) << show.err;
    EXPECT_NE(show.out.find("servo 3: " + shown), std::string::npos) << show.out;
    // The name's own sequences are searched for, not a lone ESC as in the tests above, so terminal
    // control used by the progress line itself would not count against it.
    for (const Finished* run : {&play, &show}) {
        const std::string all = run->out + run->err;
        EXPECT_EQ(all.find("\x1b]"), std::string::npos) << all;
        EXPECT_EQ(all.find("\x1b[2J"), std::string::npos) << all;
    }
}

TEST_F(CliTest, AParameterFileWithControlBytesOrANumberBeyondAnyRangeIsRefused)
{
    StartLine({Servo(1, 115200)});
    // The first row needs the s suffix: a std::string made from a plain literal would end at the
    // NUL, and the file would lose all that follows. The number in the last row is far above
    // 2147483647, the largest 32-bit int, yet the message must quote it as written, not wrapped or
    // clipped.
    const struct {
        const char* name;
        std::string bytes;
        std::string reason;
    } cases[] = {
            {"a NUL after the section", "[Torvane]\0\r\nSTR=50\r\n"s,
             "it holds a NUL or other control bytes, so it is not a Torvane parameter file"},
            {"an escape in a value", "[Torvane]\r\nSTR=5\x1b[2J\r\n",
             "it holds a NUL or other control bytes, so it is not a Torvane parameter file"},
            {"a number too large for an integer", "[Torvane]\r\nSTR=999999999999\r\n",
             "STR=999999999999 is outside 1..127"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = File("hostile.SVB");
        // All rows use one path, so each must replace the whole content of the row before.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        Line().ClearTrace();
        const Finished load = OnLine({"load", file.string()});
        EXPECT_EQ(load.status, 2) << load.err;
        // The message is compared whole, so it must name the file, give this one reason and say
        // that nothing was written.
        EXPECT_EQ(load.err, "torvane: cannot load " + file.string() + ": " + c.reason + "; nothing was written\n");
        EXPECT_EQ(FramesHeardAtAll(), 0u);
    }
}

TEST_F(CliTest, DumpFollowsNoLinkAnotherUserPlantedInASharedFolder)
{
    // Giving a file to another user needs root on Linux, and without that the planted link cannot
    // be set up.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a link to another user";
    StartLine({Servo(1, 115200)});
    const fs::path shared = File("x");
    const fs::path privateFolder = File("private");
    // The shared folder gets mode 01777 below, as /tmp has: anyone may create entries, and the
    // sticky bit keeps users from removing each other's. It is set by chmod, which the umask does
    // not trim.
    fs::create_directory(shared);
    fs::create_directory(privateFolder);
    ::chmod(shared.c_str(), 01777);
    fs::create_symlink(privateFolder, shared / "mdir");
    // lchown changes the owner of the link itself; chown would follow it and give away the private
    // folder instead.
    ASSERT_EQ(::lchown((shared / "mdir").c_str(), kOtherUser, kOtherUser), 0);

    // The link stands in the middle of the path, as a folder, so looking only at the last part of
    // the path would not find it.
    const Finished dump = OnLine({"dump", (shared / "mdir" / "arm.SVB").string()});
    EXPECT_EQ(dump.status, 2) << dump.err;
    EXPECT_NE(dump.err.find("another user's link"), std::string::npos) << dump.err;
    // Had the link been followed, arm.SVB would now lie here.
    EXPECT_TRUE(fs::is_empty(privateFolder));
}

TEST_F(CliTest, TerminalsThatAreNoSerialPortAreRefusedWithStatus3)
{
    StartLine({Servo(1, 115200)});
    for (const std::string device : {"/dev/tty", "/dev/ptmx", "/dev/console", "/dev/tty0"}) {
        // Which of these devices exist depends on the machine or container, so a missing one is
        // passed over.
        if (!fs::exists(device))
            continue;
        SCOPED_TRACE(device);
        const Finished get = Run({"get", "--port", device, "--timeout", "200"});
        EXPECT_EQ(get.status, 3) << get.err;
        // The text stops at "it is " because what follows may differ from one device to the next.
        EXPECT_NE(get.err.find(device + " is not a serial port (it is "), std::string::npos) << get.err;

        // The remove clears the link of the round before, since create_symlink throws when the
        // name is taken; in the first round there is nothing to remove, which is no error. The
        // ports command must then leave out a name that looks like a port but leads to such a
        // terminal.
        fs::remove(PortDirectory() / "COM77");
        fs::create_symlink(device, PortDirectory() / "COM77");
        const Finished ports = Run({"ports"});
        EXPECT_EQ(ports.out.find("COM77"), std::string::npos) << ports.out;
    }
    fs::remove(PortDirectory() / "COM77");
    // The line with its servo was there all the time, so this shows that no refused port made the
    // tool turn to it.
    EXPECT_EQ(FramesHeardAtAll(), 0u);
}

}  // namespace
}  // namespace torvane::cli::testing
