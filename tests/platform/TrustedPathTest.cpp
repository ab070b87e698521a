// Trusted paths on folders another local user could have prepared: which
// levels, modes and links a walk accepts, and that what it checked is what
// it opens. Giving a file or a link to another user needs root; those cases
// run only as root.
#include "platform/TrustedPath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "PlatformTestSupport.h"

namespace torvane::platform {
namespace {

namespace fs = std::filesystem;
using test::Pty;
using test::TempFolder;

// The number needs no account on the machine, because chown takes any uid. One test also looks for
// it in the text of a refusal.
constexpr uid_t kOtherUser = 4242;

bool RunningAsRoot() { return ::geteuid() == 0; }

void MakeFolder(const fs::path& path, mode_t mode)
{
    // The mode is set in a second step because the umask would cut bits from the one given at
    // creation: with umask 022, 0777 would come out as 0755 and the case would test something
    // else.
    fs::create_directory(path);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// lchown changes a symbolic link itself and not what it leads to, so this serves for folders and
// links alike.
void GiveAway(const fs::path& path) { ASSERT_EQ(::lchown(path.c_str(), kOtherUser, kOtherUser), 0) << path; }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The expected errno value and words that must occur somewhere in the sentence. The rest of the
// sentence, such as the temporary folder's path, differs from run to run and is not compared.
struct Refusal {
    int error = 0;
    std::string says;  // part of the sentence
};

// What the case expects: nothing (accepted) or the refusal.
void ExpectOutcome(bool accepted, const PathProblem& problem, const std::optional<Refusal>& refusal,
                   const std::string& name)
{
    // An empty refusal means the path must be accepted, and the problem's text is then printed
    // only to explain a failure.
    if (!refusal) {
        EXPECT_TRUE(accepted) << name << ": " << problem.text;
        return;
    }
    EXPECT_FALSE(accepted) << name;
    EXPECT_EQ(problem.error, refusal->error) << name << ": " << problem.text;
    EXPECT_TRUE(Contains(problem.text, refusal->says)) << name << ": " << problem.text;
}

// One row of the table below. `prepare` is a plain function pointer, so the lambdas given for it
// cannot capture anything and get the folder as an argument.
struct DirectoryCase {
    const char* name;
    void (*prepare)(const fs::path& folder);  // makes folder/"private" (or not)
    const char* path;  // below the folder
    std::optional<Refusal> refusal;
};

TEST(TrustedPath, PrivateDirectoryMustBeARealDirectoryOfThisUserThatNobodyElseWrites)
{
    const DirectoryCase cases[] = {
            {"mode 0700", [](const fs::path& f) { MakeFolder(f / "private", 0700); }, "private", std::nullopt},
            {"group may write", [](const fs::path& f) { MakeFolder(f / "private", 0770); }, "private",
             Refusal{EPERM, "can be written by other users (mode 0770)"}},
            {"others may write", [](const fs::path& f) { MakeFolder(f / "private", 0702); }, "private",
             Refusal{EPERM, "can be written by other users (mode 0702)"}},
            {"a link to a real directory",
             [](const fs::path& f) {
                 // The link's target is a faultless 0700 directory, so the link itself is the only
                 // thing left to refuse. The target name is relative and is resolved from the
                 // folder that holds the link.
                 MakeFolder(f / "real", 0700);
                 fs::create_directory_symlink("real", f / "private");
             },
             "private", Refusal{EPERM, "is a symbolic link, not a real directory"}},
            {"a file", [](const fs::path& f) { std::ofstream(f / "private") << "x"; }, "private",
             Refusal{ENOTDIR, "cannot open"}},
            {"a file as a level on the way", [](const fs::path& f) { std::ofstream(f / "level") << "x"; },
             "level/private", Refusal{ENOTDIR, "level"}},
            {"a level others may change",
             [](const fs::path& f) {
                 // The inner folder is private, yet anyone who may write to "open" could rename it
                 // and put another in its place. The refusal must therefore come from the level
                 // above.
                 MakeFolder(f / "open", 0777);
                 MakeFolder(f / "open/private", 0700);
             },
             "open/private", Refusal{EPERM, "can be changed by other users (mode 0777)"}},
            {"a shared level with the sticky bit",
             [](const fs::path& f) {
                 // This level has the same write bits as the refused one, but with the sticky bit
                 // only the owner of an entry, the owner of the folder or root may rename or
                 // remove the entry. Other users cannot swap "private", so the walk may pass.
                 MakeFolder(f / "sticky", 01777);
                 MakeFolder(f / "sticky/private", 0700);
             },
             "sticky/private", std::nullopt},
            {"missing", [](const fs::path&) {}, "private", Refusal{ENOENT, "cannot open"}},
    };
    for (const auto& c : cases) {
        // Each case gets a folder of its own, since most of them create an entry with the same
        // name, "private".
        TempFolder folder;
        c.prepare(folder.Path());
        PathProblem problem;
        // With false, missing levels are not created; the "missing" case relies on that to get
        // ENOENT.
        const UniqueFd opened = OpenPrivateDirectory(folder.Path() / c.path, false, problem);
        ExpectOutcome(static_cast<bool>(opened), problem, c.refusal, c.name);
    }
}

TEST(TrustedPath, CreatesMissingLevelsPrivate)
{
    TempFolder folder;
    PathProblem problem;
    // The returned descriptor is closed at the end of this statement. The checks below look at
    // what is left on disk.
    ASSERT_TRUE(OpenPrivateDirectory(folder / "a/b/c", true, problem)) << problem.text;
    for (const char* level : {"a", "a/b", "a/b/c"}) {
        struct stat status {};
        // lstat does not follow links, so a link to a directory would not pass as a level.
        ASSERT_EQ(::lstat((folder / level).c_str(), &status), 0) << level;
        EXPECT_TRUE(S_ISDIR(status.st_mode)) << level;
        // The mask 07777 keeps the setuid, setgid and sticky bits in the comparison, so the mode
        // must be exactly 0700 with no special bit added.
        EXPECT_EQ(status.st_mode & 07777, 0700u) << level;
    }
}

TEST(TrustedPath, ADirectoryOfAnotherUserIsNeitherPassedNorUsed)
{
    if (!RunningAsRoot())
        GTEST_SKIP() << "only root can give a folder to another user";
    TempFolder folder;
    // Mode 0755 lets nobody but the owner write, so the mode gives no reason to refuse and only
    // the owner is left as one.
    MakeFolder(folder / "theirs", 0755);
    MakeFolder(folder / "theirs/private", 0700);
    MakeFolder(folder / "private", 0700);
    // Only the outer folder is given away here. "theirs/private" still belongs to root, so its
    // refusal shows that a foreign level on the way is enough, while "private" is the foreign
    // directory at the end.
    GiveAway(folder / "theirs");
    GiveAway(folder / "private");
    for (const char* path : {"theirs/private", "private"}) {
        PathProblem problem;
        EXPECT_FALSE(OpenPrivateDirectory(folder / path, false, problem)) << path;
        EXPECT_EQ(problem.error, EPERM) << path;
        EXPECT_TRUE(Contains(problem.text, "belongs to uid 4242")) << problem.text;
    }
}

// Like DirectoryCase, but the preparation also gets the path of a live terminal, since a test
// without root cannot make a character device of its own.
struct DeviceCase {
    const char* name;
    // Makes the device's path below the folder; `pty` is the device to link to.
    void (*prepare)(const fs::path& folder, const std::string& pty);
    const char* path;
    std::optional<Refusal> refusal;
};

TEST(TrustedPath, FindsACharacterDeviceThroughTheLinksThatMayBeFollowed)
{
    const DeviceCase cases[] = {
            {"a link of this user to the device",
             [](const fs::path& f, const std::string& pty) { fs::create_symlink(pty, f / "COM9"); }, "COM9",
             std::nullopt},
            {"a regular file", [](const fs::path& f, const std::string&) { std::ofstream(f / "COM9") << "x"; }, "COM9",
             Refusal{ENOTTY, "is not a character device"}},
            {"a file as a level on the way",
             [](const fs::path& f, const std::string&) { std::ofstream(f / "level") << "x"; }, "level/COM9",
             Refusal{ENOTDIR, "level"}},
            {"a folder", [](const fs::path& f, const std::string&) { MakeFolder(f / "COM9", 0700); }, "COM9",
             Refusal{ENOTTY, "is not a character device"}},
    };
    // One terminal serves all cases: they only link to it and open it.
    const Pty pty;
    for (const auto& c : cases) {
        TempFolder folder;
        c.prepare(folder.Path(), pty.SlavePath());
        PathProblem problem;
        const auto found = FindDevice(folder / c.path, problem);
        ExpectOutcome(found.has_value(), problem, c.refusal, c.name);
        if (found) {
            // Finding and opening are two steps, and the second takes the result of the first and
            // not the path. The later tests change the folder between the two.
            const UniqueFd fd = OpenFoundDevice(*found, O_RDWR | O_NOCTTY | O_CLOEXEC, problem);
            EXPECT_TRUE(fd) << c.name << ": " << problem.text;
        }
    }
}

// A link on the way to a device is followed only when root owns it: this
// user's own link there could have been made to lead anywhere.
TEST(TrustedPath, ALinkOnTheWayIsFollowedOnlyWhenRootOwnsIt)
{
    const Pty pty;
    TempFolder folder;
    // For a slave at /dev/pts/5 the link "pts" leads to /dev/pts, and the path looked up is
    // "pts/5" below the folder. The link is thus a level on the way, and the last name is the
    // device itself.
    fs::create_directory_symlink(fs::path(pty.SlavePath()).parent_path(), folder / "pts");
    PathProblem problem;
    const auto found = FindDevice(folder / "pts" / fs::path(pty.SlavePath()).filename(), problem);
    // The link belongs to whoever runs the test, so the same steps make a link of root in one run
    // and of an ordinary user in the other. Both halves of the rule are covered only by running
    // the test both ways.
    if (RunningAsRoot()) {
        EXPECT_TRUE(found) << problem.text;  // root made the link
    } else {
        EXPECT_FALSE(found);
        EXPECT_EQ(problem.error, EPERM);
        EXPECT_TRUE(Contains(problem.text, "is a symbolic link of uid")) << problem.text;
    }
}

TEST(TrustedPath, ADeviceLinkOfAnotherUserIsNotFollowed)
{
    if (!RunningAsRoot())
        GTEST_SKIP() << "only root can give a link to another user";
    const Pty pty;
    TempFolder folder;
    fs::create_symlink(pty.SlavePath(), folder / "COM9");
    // The link is the last name of the path here, where a link of this user is accepted, as the
    // table of device cases shows. Only the change of owner turns that into a refusal.
    GiveAway(folder / "COM9");
    PathProblem problem;
    EXPECT_FALSE(FindDevice(folder / "COM9", problem));
    EXPECT_EQ(problem.error, EPERM);
    EXPECT_TRUE(Contains(problem.text, "not one of yours or root's")) << problem.text;
}

// What was checked is what is opened: the walk ends at the device itself, so
// a link moved to another device after the check changes nothing.
TEST(TrustedPath, ALinkMovedAfterTheCheckDoesNotChangeWhatIsOpened)
{
    // Both terminals stay open to the end of the test, so their device numbers cannot be the same.
    const Pty checked;
    const Pty other;
    TempFolder folder;
    const fs::path link = folder / "COM9";
    fs::create_symlink(checked.SlavePath(), link);
    PathProblem problem;
    const auto found = FindDevice(link, problem);
    ASSERT_TRUE(found) << problem.text;

    // The old link has to go first, because create_symlink fails when the name exists.
    fs::remove(link);
    fs::create_symlink(other.SlavePath(), link);
    // The open gets what was found and never the path again. Walking the path a second time would
    // end at `other`.
    const UniqueFd fd = OpenFoundDevice(*found, O_RDWR | O_NOCTTY | O_CLOEXEC, problem);
    ASSERT_TRUE(fd) << problem.text;
    struct stat opened {};
    struct stat expected {};
    ASSERT_EQ(::fstat(fd.Get(), &opened), 0);
    ASSERT_EQ(::stat(checked.SlavePath().c_str(), &expected), 0);
    // st_rdev is the number of the device a node stands for, so equal numbers mean that the
    // descriptor is on the terminal that was checked.
    EXPECT_EQ(opened.st_rdev, expected.st_rdev);
}

// The device itself replaced between the check and the open: the open sees
// it on the descriptor and refuses. Only root can make a device node.
TEST(TrustedPath, ADeviceReplacedAfterTheCheckIsRefusedOnTheDescriptor)
{
    if (!RunningAsRoot())
        GTEST_SKIP() << "only root can make a device node";
    const Pty pty;
    struct stat device {};
    ASSERT_EQ(::stat(pty.SlavePath().c_str(), &device), 0);
    TempFolder folder;
    const fs::path node = folder / "COM9";
    // The node carries the number of a live terminal, so it is a real character device and passes
    // the first check. Even root may be refused mknod, for example in a container, and the test is
    // then skipped.
    if (::mknod(node.c_str(), S_IFCHR | 0600, device.st_rdev) != 0)
        GTEST_SKIP() << "no device nodes here: " << std::strerror(errno);
    PathProblem problem;
    const auto found = FindDevice(node, problem);
    ASSERT_TRUE(found) << problem.text;

    fs::remove(node);
    // The name is the same, but a regular file now stands there. `found` still describes the node
    // that was removed.
    std::ofstream(node) << "not a device";
    EXPECT_FALSE(OpenFoundDevice(*found, O_RDONLY | O_NOCTTY | O_CLOEXEC, problem));
    EXPECT_EQ(problem.error, ENOTTY);
    EXPECT_TRUE(Contains(problem.text, "changed into something other than the character device")) << problem.text;
}

// A link "out" inside a folder "shared", and who owns each of the two. `followed` is the expected
// outcome.
struct SharedFolderCase {
    const char* name;
    mode_t folderMode;
    bool linkOfOthers;  // the link belongs to another user (root only)
    bool folderOfLinkOwner;  // the folder belongs to the link's owner (root only)
    bool followed;
};

// The kernel's protected_symlinks rule, kept by the program itself.
TEST(TrustedPath, AnotherUsersLinkInASharedStickyFolderIsNotFollowed)
{
    // A link is refused only when all of this holds: the folder is sticky, everyone may write to
    // it, and the link belongs neither to this user nor to the folder's owner. The second row
    // meets every condition; each of the others breaks one. In 01755, for instance, the write bit
    // for others is missing.
    const SharedFolderCase cases[] = {
            {"own link, sticky folder all may write", 01777, false, false, true},
            {"another's link, sticky folder all may write", 01777, true, false, false},
            {"another's link in that user's own sticky folder", 01777, true, true, true},
            {"another's link, folder without the sticky bit", 0777, true, false, true},
            {"another's link, sticky folder only its owner writes", 01755, true, false, true},
    };
    for (const auto& c : cases) {
        // Without root only the first row runs.
        if ((c.linkOfOthers || c.folderOfLinkOwner) && !RunningAsRoot())
            continue;  // giving a link away needs root
        TempFolder folder;
        const fs::path shared = folder / "shared";
        MakeFolder(shared, c.folderMode);
        // The link's target belongs to this user and is private in every row, so it never decides
        // the outcome.
        MakeFolder(folder / "meant", 0700);
        fs::create_directory_symlink(folder / "meant", shared / "out");
        if (c.linkOfOthers)
            GiveAway(shared / "out");
        if (c.folderOfLinkOwner)
            GiveAway(shared);
        PathProblem problem;
        const UniqueFd opened = OpenFolderFollowingSafeLinks(shared / "out", problem);
        EXPECT_EQ(static_cast<bool>(opened), c.followed) << c.name << ": " << problem.text;
        if (!c.followed) {
            // EACCES is also what the kernel gives when its own protection refuses such a link.
            EXPECT_EQ(problem.error, EACCES) << c.name;
            EXPECT_TRUE(Contains(problem.text, "another user's link there is not followed")) << problem.text;
        }
    }
}

}  // namespace
}  // namespace torvane::platform
