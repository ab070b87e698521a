// The port-map directory as another local user could prepare it, and the
// links in it: what is listed, what is opened, and why not.
#include <sys/inotify.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "PlatformTestSupport.h"
#include "platform/PortDirectory.h"
#include "platform/SerialDevice.h"

namespace torvane::platform {
namespace {

namespace fs = std::filesystem;
using test::HeldLock;
using test::Pty;
using test::TempFolder;

constexpr uid_t kOtherUser = 4242;  // only root can give files to another user

bool CanGiveAway() { return ::geteuid() == 0; }
constexpr int kNumber = 901;  // beyond every real device's number
// Has to stay COM followed by kNumber: the tests ask ResolvePortDevice for 901 and expect the link
// of this name.
const std::string kName = "COM901";

// Searches by name instead of comparing the whole list, because ListSerialPorts may also report
// devices of the machine itself. The call ends before the loop starts, so problem is filled in
// even on an early return.
bool Listed(const fs::path& directory, const std::string& name, std::string* problem = nullptr)
{
    for (const auto& port : ListSerialPorts(directory, problem))
        if (port.name == name)
            return true;
    return false;
}

// <tmp>/torvane-1000/ports with COM901 -> a pseudo-terminal, as the program makes it.
struct Tree {
    // create_directory makes one level at a time, so top comes before ports. owner_all sets mode
    // 0700 whatever the umask, giving each test a folder that is accepted until the test itself
    // spoils it.
    Tree()
    {
        fs::create_directory(top);
        fs::create_directory(ports);
        fs::permissions(top, fs::perms::owner_all);
        fs::permissions(ports, fs::perms::owner_all);
        fs::create_symlink(pty.SlavePath(), link);
    }
    // Moves `level` elsewhere and leaves in its place a link to it, owned by another user.
    void ReplaceByOthersLink(const fs::path& level) const
    {
        // The rename has to come first, as a symlink cannot take a name still in use. The old
        // content stays reachable through the link, so a refusal comes from the link and not from
        // a missing folder.
        fs::rename(level, elsewhere);
        fs::create_symlink(elsewhere, level);
        // lchown changes the link itself, where chown would give away the folder behind it.
        ASSERT_EQ(::lchown(level.c_str(), kOtherUser, kOtherUser), 0);
    }

    TempFolder folder;
    const fs::path top = folder.Path() / "torvane-1000";
    const fs::path ports = top / "ports";
    const fs::path link = ports / kName;
    // Not created by the constructor: a case makes it a file, pipe, folder or device node, or
    // leaves it absent so that a link to it dangles.
    const fs::path elsewhere = folder.Path() / "elsewhere";
    Pty pty;
};

// Watches a file for being opened or written.
class OpenWatch {
public:
    // Events count from here on, so the file has to be prepared before the watch is made. If the
    // file does not exist, no watch is added and Touched stays false.
    explicit OpenWatch(const fs::path& file) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        ::inotify_add_watch(fd_, file.c_str(), IN_OPEN | IN_MODIFY | IN_CLOSE_WRITE);
    }
    ~OpenWatch() { ::close(fd_); }
    bool Touched() const
    {
        char events[4096];
        // The descriptor is non-blocking, so with no event waiting read returns -1 at once instead
        // of hanging the test.
        return ::read(fd_, events, sizeof events) > 0;
    }

private:
    int fd_;
};

TEST(PortMapDirectory, ATrustedLinkIsListedAndOpens)
{
    Tree tree;
    std::string problem = "left over";
    ASSERT_TRUE(Listed(tree.ports, kName, &problem));
    EXPECT_EQ(problem, "");
    // The answer is the path of the link, not of the pseudo-terminal it leads to.
    EXPECT_EQ(ResolvePortDevice(kNumber, tree.ports), tree.link.string());
    SerialDevice device;
    EXPECT_EQ(device.Open(tree.link.string()), 0) << device.LastProblem();
}

TEST(PortMapDirectory, AFolderAnotherUserCanChangeIsNeitherListedNorOpened)
{
    const struct {
        const char* change;
        void (*make)(const Tree&);
        // Points at the Tree path the message has to blame. With top given away, the text names
        // ports as the directory not used, and top followed by "belongs to uid 4242" as the
        // reason.
        const fs::path Tree::*level;
        const char* why;
        bool givesAway = true;
    } cases[] = {
            {"the folder belongs to another user",
             [](const Tree& t) { ASSERT_EQ(::chown(t.ports.c_str(), kOtherUser, kOtherUser), 0); }, &Tree::ports,
             "belongs to uid 4242"},
            {"a level above belongs to another user",
             [](const Tree& t) { ASSERT_EQ(::chown(t.top.c_str(), kOtherUser, kOtherUser), 0); }, &Tree::top,
             "belongs to uid 4242"},
            {"others may write the folder", [](const Tree& t) { ASSERT_EQ(::chmod(t.ports.c_str(), 0777), 0); },
             &Tree::ports, "can be written by other users (mode 0777)", false},
            {"the group may write the folder", [](const Tree& t) { ASSERT_EQ(::chmod(t.ports.c_str(), 0770), 0); },
             &Tree::ports, "can be written by other users (mode 0770)", false},
            {"others may rename in a level above", [](const Tree& t) { ASSERT_EQ(::chmod(t.top.c_str(), 0777), 0); },
             &Tree::top, "can be changed by other users (mode 0777)", false},
            {"the folder is another user's link", [](const Tree& t) { t.ReplaceByOthersLink(t.ports); }, &Tree::ports,
             "is a symbolic link"},
            {"a level above is another user's link", [](const Tree& t) { t.ReplaceByOthersLink(t.top); }, &Tree::top,
             "is a symbolic link"},
    };
    for (const auto& c : cases) {
        if (c.givesAway && !CanGiveAway())
            continue;
        SCOPED_TRACE(c.change);
        Tree tree;
        c.make(tree);
        std::string problem;
        EXPECT_FALSE(Listed(tree.ports, kName, &problem));
        EXPECT_NE(problem.find("the port-map directory " + tree.ports.string() + " is not used"), std::string::npos)
                << problem;
        EXPECT_NE(problem.find((tree.*c.level).string() + " " + c.why), std::string::npos) << problem;
        EXPECT_EQ(ResolvePortDevice(kNumber, tree.ports), std::nullopt);
        SerialDevice device;
        // Opening by full path has to meet the same directory check as listing, and Untouched
        // shows that the refusal came before a byte or a new line speed reached the terminal.
        EXPECT_EQ(device.Open(tree.link.string()), EPERM) << device.LastProblem();
        EXPECT_TRUE(tree.pty.Untouched());
    }
}

TEST(PortMapDirectory, AMissingFolderListsNothingAndIsNoProblem)
{
    TempFolder folder;
    std::string problem = "left over";
    // The machine's own devices may be listed, so the test asks just that no path lies in the
    // temporary folder: rfind with position 0 matches at the start alone, and npos means no such
    // prefix.
    for (const auto& port : ListSerialPorts(folder.Path() / "none" / "ports", &problem))
        EXPECT_EQ(port.devicePath.rfind(folder.Path().string(), 0), std::string::npos);
    EXPECT_EQ(problem, "");
}

TEST(PortMapDirectory, OnlyLinksToACharacterDeviceAreListedAndNothingElseIsOpened)
{
    const struct {
        const char* target;
        void (*make)(const Tree&, const fs::path& link);
        bool listed;
        int openError;
        bool needsRoot = false;  // to give a link away or make a device node
    } cases[] = {
            {"a regular file",
             [](const Tree& t, const fs::path& link) {
                 std::ofstream(t.elsewhere) << "keep";
                 fs::create_symlink(t.elsewhere, link);
             },
             false, ENOTTY},
            {"a named pipe",
             [](const Tree& t, const fs::path& link) {
                 ASSERT_EQ(::mkfifo(t.elsewhere.c_str(), 0600), 0);
                 fs::create_symlink(t.elsewhere, link);
             },
             false, ENOTTY},
            {"a folder",
             [](const Tree& t, const fs::path& link) {
                 fs::create_directory(t.elsewhere);
                 fs::create_symlink(t.elsewhere, link);
             },
             false, ENOTTY},
            {"nothing", [](const Tree& t, const fs::path& link) { fs::create_symlink(t.elsewhere, link); }, false,
             ENOENT},
            {"a terminal, through another user's link",
             [](const Tree& t, const fs::path& link) {
                 // The target is a good terminal, the same one COM901 leads to, so the link's
                 // owner is the sole reason for EPERM.
                 fs::create_symlink(t.pty.SlavePath(), link);
                 ASSERT_EQ(::lchown(link.c_str(), kOtherUser, kOtherUser), 0);
             },
             false, EPERM, true},
            {"a character device that is no terminal (a node of the null device)",
             [](const Tree& t, const fs::path& link) {
                 // A node of the test's own is watched rather than the system's null device, which
                 // other processes open all the time and so would set off the watch.
                 ASSERT_EQ(::mknod(t.elsewhere.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
                 fs::create_symlink(t.elsewhere, link);
             },
             false, ENOTTY, true},
    };
    for (const auto& c : cases) {
        if (c.needsRoot && !CanGiveAway())
            continue;
        SCOPED_TRACE(c.target);
        Tree tree;
        const fs::path link = tree.ports / "COM902";
        c.make(tree, link);
        EXPECT_EQ(Listed(tree.ports, "COM902"), c.listed);
        EXPECT_TRUE(Listed(tree.ports, kName)) << "the other links stay listed";
        // Made after the case is prepared and the listing done, so that what it records belongs to
        // Open.
        OpenWatch watch(tree.elsewhere);
        SerialDevice device;
        EXPECT_EQ(device.Open(link.string()), c.openError) << device.LastProblem();
        EXPECT_FALSE(device.LastProblem().empty());
        EXPECT_FALSE(watch.Touched()) << "opened although it is no device";
        EXPECT_TRUE(tree.pty.Untouched());
    }
}

TEST(PortMapDirectory, TerminalsThatAreNoSerialPortAreNeitherListedNorOpened)
{
    const struct {
        const char* device;
        const char* what;
    } cases[] = {
            {"/dev/console", "the system console"},
            {"/dev/tty", "the terminal of whoever opens it"},
            {"/dev/ptmx", "the pseudo-terminal multiplexer"},
            {"/dev/tty0", "a virtual console"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        if (!fs::exists(c.device))
            continue;
        Tree tree;
        const fs::path link = tree.ports / "COM902";
        fs::create_symlink(c.device, link);
        EXPECT_FALSE(Listed(tree.ports, "COM902"));
        EXPECT_NE(PortMapLinkProblem(902, tree.ports).find(c.what), std::string::npos);
        // The device has to be refused by its own path as well as through a link, so the check
        // cannot rest on the port-map folder alone.
        for (const std::string& path : {std::string(c.device), link.string()}) {
            SerialDevice device;
            EXPECT_EQ(device.Open(path), ENOTTY) << device.LastProblem();
            EXPECT_NE(device.LastProblem().find(std::string("is not a serial port (it is ") + c.what),
                      std::string::npos)
                    << device.LastProblem();
        }
    }
}

TEST(PortMapDirectory, APlainPathThatIsNoDeviceIsNeverOpened)
{
    TempFolder folder;
    // Named like a USB adapter, so the refusal has to come from the file type and not the name.
    const fs::path file = folder.Path() / "ttyUSB0";
    std::ofstream(file) << "keep";
    OpenWatch watch(file);
    SerialDevice device;
    EXPECT_EQ(device.Open(file.string()), ENOTTY);
    EXPECT_NE(device.LastProblem().find(file.string() + " is not a character device"), std::string::npos)
            << device.LastProblem();
    EXPECT_FALSE(watch.Touched());
}

TEST(PortMapDirectory, ALinkWhoseLockNobodyHoldsIsStale)
{
    const struct {
        const char* lock;
        // Null stands for the held lock, which has to outlive the call that makes it; the loop
        // builds a HeldLock for that case.
        void (*make)(const Tree&);
        bool live;
    } cases[] = {
            {"no lock file: made by hand", [](const Tree&) {}, true},
            {"held by a running servo", nullptr, true},
            {"left by a killed servo", [](const Tree& t) { std::ofstream(t.ports / (kName + ".lock")); }, false},
            {"not a file", [](const Tree& t) { fs::create_directory(t.ports / (kName + ".lock")); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lock);
        Tree tree;
        // Declared after tree, so the lock is let go before the folder is removed. A flock belongs
        // to the open file description, so another open in this same process meets it as it would
        // a stranger's lock.
        std::unique_ptr<HeldLock> held;
        if (c.make)
            c.make(tree);
        else
            held = std::make_unique<HeldLock>(tree.ports, kName);
        EXPECT_EQ(Listed(tree.ports, kName), c.live);
        EXPECT_EQ(ResolvePortDevice(kNumber, tree.ports).has_value(), c.live);
        SerialDevice device;
        // ENOENT is expected although the link and its terminal both exist: a leftover lock makes
        // the link count as gone, for listing, number lookup and opening alike.
        EXPECT_EQ(device.Open(tree.link.string()), c.live ? 0 : ENOENT) << device.LastProblem();
        if (!c.live) {
            EXPECT_NE(device.LastProblem().find("left behind"), std::string::npos) << device.LastProblem();
            EXPECT_TRUE(tree.pty.Untouched());
        }
    }
}

}  // namespace
}  // namespace torvane::platform
