// Links another user planted in a folder every user may write (/tmp) do not
// choose where a file is written: the kernel's protected_symlinks rule, kept
// by the program whatever the machine's setting.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "files/FileBytes.h"

namespace torvane::files {
namespace {

namespace fs = std::filesystem;
using test::RunningAsRoot;
using test::Slurp;
using test::Spit;
using test::TempFolder;

constexpr uid_t kOtherUser = 4242;

// <tmp>/shared (mode 1777, as /tmp) and <tmp>/private, a folder of the user's
// own that another user's link in the shared folder leads to.
struct SharedFolder {
    SharedFolder()
    {
        fs::create_directory(shared);
        fs::create_directory(privateFolder);
        ::chmod(shared.c_str(), 01777);
        ::chmod(privateFolder.c_str(), 0700);
    }
    void Link(const fs::path& target, const fs::path& link, uid_t owner) const
    {
        fs::create_symlink(target, link);
        ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0);
    }

    TempFolder dir;
    const fs::path shared = dir / "shared";
    const fs::path privateFolder = dir / "private";
};

TEST(SharedFolderLink, AnotherUsersFolderLinkIsNotFollowed)
{
    if (!RunningAsRoot())
        GTEST_SKIP() << "needs root to give a link to another user";
    SharedFolder tree;
    tree.Link(tree.privateFolder, tree.shared / "mdir", kOtherUser);
    const fs::path planted = tree.shared / "mdir" / "arm.SVB";
    EXPECT_FALSE(ReplaceOwnFile(planted, "dump"));
    EXPECT_THROW(CheckReplaceable(planted), FileError);
    try {
        ReplaceWholeFile(planted, "dump");
        ADD_FAILURE() << "written through the link";
    } catch (const FileError& error) {
        EXPECT_NE(std::string(error.what()).find((tree.shared / "mdir").string() + " is a symbolic link of uid 4242"),
                  std::string::npos)
                << error.what();
    }
    EXPECT_TRUE(fs::is_empty(tree.privateFolder));
}

TEST(SharedFolderLink, AnotherUsersFileLinkIsNotFollowed)
{
    if (!RunningAsRoot())
        GTEST_SKIP() << "needs root to give a link to another user";
    SharedFolder tree;
    Spit(tree.privateFolder / "keep", "mine");
    tree.Link(tree.privateFolder / "keep", tree.shared / "arm.SVB", kOtherUser);
    EXPECT_THROW(ReplaceWholeFile(tree.shared / "arm.SVB", "dump"), FileError);
    EXPECT_EQ(Slurp(tree.privateFolder / "keep"), "mine");
}

TEST(SharedFolderLink, LinksTheRuleTrustsAreFollowed)
{
    const struct {
        const char* name;
        bool sharedFolder;
        bool givenAway;  // the link, and with sharedFolder the folder too, belong to another user
    } cases[] = {
            {"the user's own link in a shared folder", true, false},
            {"another user's link in a folder only its owner may write", false, true},
            {"a link of the shared folder's own owner", true, true},
    };
    for (const auto& c : cases) {
        if (c.givenAway && !RunningAsRoot())
            continue;
        SCOPED_TRACE(c.name);
        SharedFolder tree;
        if (!c.sharedFolder)
            ::chmod(tree.shared.c_str(), 0755);
        if (c.givenAway && c.sharedFolder) {
            ASSERT_EQ(::chown(tree.shared.c_str(), kOtherUser, kOtherUser), 0);
        }
        tree.Link(tree.privateFolder, tree.shared / "mdir", c.givenAway ? kOtherUser : ::geteuid());
        CheckReplaceable(tree.shared / "mdir" / "arm.SVB");
        EXPECT_TRUE(fs::is_empty(tree.privateFolder)) << "the check wrote";
        ReplaceWholeFile(tree.shared / "mdir" / "arm.SVB", "dump");
        EXPECT_EQ(Slurp(tree.privateFolder / "arm.SVB"), "dump");
    }
}

}  // namespace
}  // namespace torvane::files
