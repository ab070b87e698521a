/*
 * Checks where the settings file is placed, how a port choice is read from it and how the choice
 * is saved without harming anything else. Tests work in a TempFolder, set up a starting state
 * there, call the functions, and compare file bytes and often the folder listing too, so that a
 * stray file also fails. SavePortChoice has two ways to fail: it returns false when it declines to
 * write, and throws FileError when a write it began breaks off. Environment variables and the
 * file-size limit belong to the whole process, so tests set the ones they depend on, and the limit
 * is put back afterwards.
 */
#include "files/SettingsFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "files/FileBytes.h"

namespace torvane::files {
namespace {

using test::AsUnprivilegedUser;
using test::FilesIn;
using test::kOtherGid;
using test::kOtherUid;
using test::RunningAsRoot;
using test::Slurp;
using test::Spit;
using test::TempFolder;

using namespace std::string_literals;

TEST(SettingsFilePath, BesideTheProgramWhenWritableElseUserConfig)
{
    // The config folder is only named here, not made, so the fallback has to create it.
    TempFolder dir;
    const auto program = dir / "bin";
    const auto config = dir / "config";
    std::filesystem::create_directory(program);
    // The last argument, 1, replaces a value inherited from the user's session; otherwise the test
    // could reach into the real configuration.
    ASSERT_EQ(::setenv("XDG_CONFIG_HOME", config.c_str(), 1), 0);

    // Asking for the path must leave no file behind: the create_directory call below would fail on
    // a regular file of that name.
    EXPECT_EQ(SettingsFilePath(program), program / "Torvane.ini");

    // A folder named like the file cannot be written, not even by root.
    std::filesystem::create_directory(program / "Torvane.ini");
    EXPECT_EQ(SettingsFilePath(program), config / "torvane" / "Torvane.ini");
    EXPECT_TRUE(std::filesystem::is_directory(config / "torvane"));

    // With XDG_CONFIG_HOME gone the base becomes .config under HOME, so the temporary folder plays
    // the home folder.
    ASSERT_EQ(::unsetenv("XDG_CONFIG_HOME"), 0);
    ASSERT_EQ(::setenv("HOME", dir.Path().c_str(), 1), 0);
    EXPECT_EQ(SettingsFilePath(program), dir / ".config/torvane/Torvane.ini");
}

// Root can write /usr/bin: an installed program must not make its settings
// file there, but a program run from its build tree keeps it beside itself.
TEST(SettingsFileOfProgram, AnInstalledProgramCreatesNothingBesideItself)
{
    TempFolder dir;
    const auto bin = dir / "usr/bin";
    const auto build = dir / "build";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(build);
    // The relative target is resolved from the folder holding the link, so dir/bin leads to
    // dir/usr/bin.
    std::filesystem::create_directory_symlink("usr/bin", dir / "bin");
    const auto config = dir / "config";
    ASSERT_EQ(::setenv("XDG_CONFIG_HOME", config.c_str(), 1), 0);
    const auto own = config / "torvane" / "Torvane.ini";
    struct Case {
        const char* name;
        std::filesystem::path programDir;
        std::vector<std::filesystem::path> installFolders;
        std::filesystem::path expected;
    };
    // Folders must be compared by what they lead to, not by spelling: a link on either side, or a
    // trailing slash, still counts as installed. The first row also has an install folder that
    // does not exist ahead of the matching one, so the search must go on past it.
    const Case cases[] = {
            {"installed", bin, {dir / "usr/local/bin", bin}, own},
            {"installed, run through a link", dir / "bin", {bin}, own},
            {"installed, the folder named through a link", bin, {dir / "bin/"}, own},
            {"the build tree", build, {bin}, build / "Torvane.ini"},
            {"no install folder exists", build, {dir / "missing"}, build / "Torvane.ini"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SettingsFileOfProgram(c.programDir, c.installFolders), c.expected) << c.name;
        // The listing is checked after each row, so even an attempt that only tests whether bin is
        // writable must leave nothing there.
        EXPECT_TRUE(FilesIn(bin).empty()) << c.name;
    }

    // An administrator's file beside the installed program is still used.
    Spit(bin / "Torvane.ini", "[TorvPort]\r\nCommPort=2\r\n");
    // The same arguments gave the user's own file before; the only difference is that a file now
    // exists in bin.
    EXPECT_EQ(SettingsFileOfProgram(bin, {bin}), bin / "Torvane.ini");
}

TEST(SettingsFilePath, ReadOnlyProgramFolderFallsBack)
{
    if (RunningAsRoot()) {
        GTEST_SKIP() << "permission bits do not stop root; the folder-in-the-way case covers the fallback";
    }
    TempFolder dir;
    const auto program = dir / "bin";
    std::filesystem::create_directory(program);
    // Read and execute without write lets the owner list and enter the folder but create nothing
    // in it.
    std::filesystem::permissions(program, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    ASSERT_EQ(::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1), 0);
    EXPECT_EQ(SettingsFilePath(program), dir / "config/torvane/Torvane.ini");
}

// An administrator's read-only file beside an installed program pins the port
// for every user; it is read, applied and left alone.
TEST(SettingsFilePath, ReadOnlyFileBesideTheProgramIsReadAndApplied)
{
    TempFolder dir;
    // A user other than the owner has to pass through this folder to reach bin.
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    const auto program = dir / "bin";
    std::filesystem::create_directory(program);
    const auto file = program / "Torvane.ini";
    const std::string saved = "[TorvPort]\r\nCommPort=2\r\n";
    Spit(file, saved);
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                               std::filesystem::perms::others_read);
    // The folder loses its write bit last, because without it an ordinary user could not have
    // created the file inside.
    std::filesystem::permissions(program, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                                  std::filesystem::perms::others_read |
                                                  std::filesystem::perms::others_exec);
    ASSERT_EQ(::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1), 0);

    // The number returned is the only report from the lambda: 100 and 101 name the step that
    // failed, and otherwise it is the loaded index. A result of 2 therefore shows that the right
    // file was chosen, left unwritten and read.
    const int result = AsUnprivilegedUser([&] {
        const auto used = SettingsFilePath(program);
        if (used != file) {
            return 100;
        }
        // Index 1 differs from the saved 2, so a write that went through would also show in the
        // file.
        if (SavePortChoice(used, 1, "COM1")) {
            return 101;
        }
        return static_cast<int>(LoadPortChoice(used).index);
    });
    EXPECT_EQ(result, 2) << "100: the file beside the program was not used; 101: it was written";
    EXPECT_EQ(Slurp(file), saved);
    EXPECT_FALSE(std::filesystem::exists(dir / "config")) << "a second settings file was made";
}

// One starting file and what LoadPortChoice must make of it. An absent portName means the section
// has no such key; an empty string means the key is there without a value.
struct LoadCase {
    const char* name;
    std::optional<std::string> before;  // nothing: no file
    int32_t index;
    std::optional<std::string> portName;
};

// At start the file is read, never rewritten; a missing one is created empty.
TEST(LoadPortChoice, ReadsTheChoiceAndLeavesTheFileAsItWas)
{
    // Unreadable numbers give 0, while 0x2 gives 2 and 5 is passed on unchecked. The s suffix on
    // the NUL row keeps the whole literal: without it the string would end at the NUL, the second
    // section would never reach the file, and the row would prove nothing.
    const LoadCase cases[] = {
            {"no file", std::nullopt, 0, std::nullopt},
            {"blanks and case", "[TorvPort]\r\n  commport = 3 \r\n", 3, std::nullopt},
            {"hex", "[TorvPort]\nCommPort=0x2\n", 2, std::nullopt},
            {"not a number", "[TorvPort]\nCommPort=two\n", 0, std::nullopt},
            {"outside the list is the caller's check", "[TorvPort]\nCommPort=5\n", 5, std::nullopt},
            {"other sections carried", "; mine\n[Mine]\nx = 1\n[TorvPort]\nCommPort=1\n", 1, std::nullopt},
            {"name beside the index", "[TorvPort]\r\nCommPort=1\r\n commportname = COM9 \r\n", 1, "COM9"},
            {"name present but empty", "[TorvPort]\r\nCommPortName=\r\nCommPort=1\r\n", 1, ""},
            {"name in another section", "[Other]\r\nCommPortName=COM9\r\n[TorvPort]\r\nCommPort=1\r\n", 1,
             std::nullopt},
            {"no section", "; only a comment\r\n", 0, std::nullopt},
            {"NUL: what follows is not read", "[TorvPort]\r\nCommPort=1\r\n\0[TorvPort]\r\nCommPort=2\r\n"s, 1,
             std::nullopt},
    };
    // Each row gets its own folder, so a file left by one row cannot hide the missing file of
    // another.
    for (const auto& c : cases) {
        TempFolder dir;
        const auto file = dir / "Torvane.ini";
        if (c.before) {
            Spit(file, *c.before);
        }
        const PortChoice choice = LoadPortChoice(file);
        EXPECT_EQ(choice.index, c.index) << c.name;
        EXPECT_EQ(choice.name, c.portName) << c.name;
        EXPECT_TRUE(std::filesystem::exists(file)) << c.name;
        EXPECT_EQ(Slurp(file), c.before.value_or("")) << c.name;
    }
}

// One save of index 2: the file before, the exact bytes after, and the name to store. The default
// name serves the rows that do not test the name itself.
struct SaveCase {
    const char* name;
    std::optional<std::string> before;  // nothing: no file
    std::string after;
    std::string portName = "COM3";
};

TEST(SavePortChoice, StoresIndexAndNameAndKeepsEverythingElse)
{
    // In the second row "  commport = 3 " becomes CommPort=2 where it stood, and the missing
    // CommPortName goes after other=4, the last key of the section. New keys also go before a
    // closing comment, as "; last line" shows. Line ends become CR LF and a blank line closes each
    // section. The last row's name contains a line break, which written as it is would add a
    // second CommPort key with the value 9.
    const SaveCase cases[] = {
            {"no file", std::nullopt, "[TorvPort]\r\nCommPort=2\r\nCommPortName=COM3\r\n\r\n"},
            {"a file read whole is written in the normalised form",
             "[Mine]\nx=1\n[TorvPort]\n  commport = 3 \nother=4\n",
             "[Mine]\r\nx=1\r\n\r\n[TorvPort]\r\nCommPort=2\r\nother=4\r\nCommPortName=COM3\r\n\r\n"},
            {"both keys replaced in place", "[TorvPort]\r\ncommportname = COM9\r\nCommPort=5\r\n",
             "[TorvPort]\r\nCommPortName=COM3\r\nCommPort=2\r\n\r\n"},
            {"comments stay where they were",
             "; my robot\r\n[TorvPort]\r\n; the adapter on the left\r\nCommPort=1\r\n; last line\r\n",
             "; my robot\r\n[TorvPort]\r\n; the adapter on the left\r\nCommPort=2\r\nCommPortName=COM3\r\n; last "
             "line\r\n"
             "\r\n"},
            {"a comment above a section stays above it",
             "[Other]\nk = 1\n\n  ; about the port \n[TorvPort]\nCommPort=1\n",
             "[Other]\r\nk=1\r\n\r\n  ; about the port \r\n[TorvPort]\r\nCommPort=2\r\nCommPortName=COM3\r\n\r\n"},
            {"a file with no section keeps its lines", "; only a comment\nhello there\n",
             "; only a comment\r\nhello there\r\n[TorvPort]\r\nCommPort=2\r\nCommPortName=COM3\r\n\r\n"},
            {"unknown sections, keys and lines survive", "[Z]\r\nodd line\r\n[TorvPort]\r\nExtra=1\r\n[Y]\r\n",
             "[Z]\r\nodd line\r\n\r\n[TorvPort]\r\nExtra=1\r\nCommPort=2\r\nCommPortName=COM3\r\n\r\n[Y]\r\n\r\n"},
            {"a name no line could carry back is stored empty", std::nullopt,
             "[TorvPort]\r\nCommPort=2\r\nCommPortName=\r\n\r\n", "COM3\r\nCommPort=9"},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        const auto file = dir / "Torvane.ini";
        if (c.before) {
            Spit(file, *c.before);
        }
        EXPECT_TRUE(SavePortChoice(file, 2, c.portName)) << c.name;
        EXPECT_EQ(Slurp(file), c.after) << c.name;
        // Only the settings file may remain, so a temporary file used for the save would show
        // here.
        EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"Torvane.ini"}) << c.name;
        const PortChoice back = LoadPortChoice(file);
        EXPECT_EQ(back.index, 2) << c.name;
    }
}

// What the reading rules cannot carry (text after a NUL, control characters)
// would be lost by any write; such a file is never written.
TEST(SavePortChoice, FileWithBytesNoIniTextCarriesIsNeverWritten)
{
    // The s suffix keeps the bytes after each NUL; a plain literal would be cut there and the text
    // to protect would be missing from the file.
    const std::string cases[] = {
            "[TorvPort]\r\nCommPort=1\r\n\0[Later]\r\nkeep=1\r\n"s, "[TorvPort]\r\nCommPort=1\x01\r\n",
            "\xFF\xFE[\0T\0o\0r\0v\0P\0o\0r\0t\0]\0\r\0\n\0"s,  // UTF-16
    };
    for (const auto& before : cases) {
        TempFolder dir;
        const auto file = dir / "Torvane.ini";
        Spit(file, before);
        // Declining is an ordinary result here: false, with no exception.
        EXPECT_FALSE(SavePortChoice(file, 2, "COM3"));
        EXPECT_EQ(Slurp(file), before);
        EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"Torvane.ini"});
    }
}

// One arrangement of links and owners. The member followed is both the expected return value of
// SavePortChoice and the choice of checks made afterwards.
struct LinkCase {
    const char* name;
    bool needsRoot;  // to give a file or link to another user
    bool followed;
    // A plain function pointer takes only lambdas without captures, so the folder comes in as an
    // argument.
    void (*prepare)(const std::filesystem::path& dir);  // Torvane.ini and what it points to
};

// Makes the basic layout that several rows then alter: a settings file called mine.ini and a
// relative link to it. Being relative, the link keeps working when it is renamed within the
// folder.
void LinkToMine(const std::filesystem::path& dir)
{
    Spit(dir / "mine.ini", "[TorvPort]\r\nCommPort=1\r\n");
    std::filesystem::create_symlink("mine.ini", dir / "Torvane.ini");
}

// A link is followed only when it and the file it leads to are the user's.
TEST(SavePortChoice, FollowsOnlyTheUsersOwnLinksIntoTheUsersOwnFiles)
{
    const LinkCase cases[] = {
            {"own link to own file", false, true, LinkToMine},
            {"chain of own links", false, true,
             [](const std::filesystem::path& dir) {
                 LinkToMine(dir);
                 // The rename moves the link itself, not its target, which gives the chain
                 // Torvane.ini, middle.ini, mine.ini.
                 std::filesystem::rename(dir / "Torvane.ini", dir / "middle.ini");
                 std::filesystem::create_symlink(dir / "middle.ini", dir / "Torvane.ini");
             }},
            {"dangling link", false, false,
             [](const std::filesystem::path& dir) { std::filesystem::create_symlink("victim", dir / "Torvane.ini"); }},
            {"link to a folder", false, false,
             [](const std::filesystem::path& dir) {
                 std::filesystem::create_directory(dir / "folder");
                 std::filesystem::create_symlink("folder", dir / "Torvane.ini");
             }},
            {"own link to another user's file", true, false,
             [](const std::filesystem::path& dir) {
                 LinkToMine(dir);
                 // Only the target changes hands; the link still belongs to the user running the
                 // test.
                 ASSERT_EQ(::chown((dir / "mine.ini").c_str(), kOtherUid, kOtherGid), 0);
             }},
            {"another user's link to own file", true, false,
             [](const std::filesystem::path& dir) {
                 LinkToMine(dir);
                 // lchown changes the link itself, where chown would follow it and give away
                 // mine.ini, which is the row above.
                 ASSERT_EQ(::lchown((dir / "Torvane.ini").c_str(), kOtherUid, kOtherGid), 0);
             }},
            {"another user's file", true, false,
             [](const std::filesystem::path& dir) {
                 // No link is involved here: the owner of the file alone must be enough to refuse.
                 Spit(dir / "Torvane.ini", "[TorvPort]\r\nCommPort=1\r\n");
                 ASSERT_EQ(::chown((dir / "Torvane.ini").c_str(), kOtherUid, kOtherGid), 0);
             }},
    };
    for (const auto& c : cases) {
        if (c.needsRoot && !RunningAsRoot()) {
            continue;  // only root can give a file away
        }
        TempFolder dir;
        c.prepare(dir.Path());
        // Taken after prepare, so the list holds the links and targets of the row and any later
        // difference comes from the calls under test.
        const auto before = FilesIn(dir.Path());
        const bool wasLink = std::filesystem::is_symlink(dir / "Torvane.ini");
        // is_regular_file follows links, so a dangling link or a link to a folder gives an empty
        // text instead of an attempt to read it.
        const auto contents = [&] {
            return std::filesystem::is_regular_file(dir / "Torvane.ini") ? Slurp(dir / "Torvane.ini") : "";
        };
        const std::string target = contents();

        EXPECT_EQ(SavePortChoice(dir / "Torvane.ini", 2, "COM3"), c.followed) << c.name;
        // Writing through the dangling link would create "victim", which this listing would
        // reveal.
        EXPECT_EQ(FilesIn(dir.Path()), before) << c.name << ": a file was made or removed";
        // Replacing the link with a regular file of the same name would leave the listing
        // unchanged, so the kind of entry is checked as well.
        EXPECT_EQ(std::filesystem::is_symlink(dir / "Torvane.ini"), wasLink) << c.name;
        if (c.followed) {
            EXPECT_EQ(LoadPortChoice(dir / "Torvane.ini").name, std::optional<std::string>("COM3")) << c.name;
        } else {
            EXPECT_EQ(contents(), target) << c.name;
        }
        // Nor is anything created at start through a link.
        LoadPortChoice(dir / "Torvane.ini");
        // LoadPortChoice creates a missing file when no link is in the way, so the dangling link
        // is the row where this matters.
        EXPECT_EQ(FilesIn(dir.Path()), before) << c.name << ": the start made a file";
    }
}

// A file its user made read-only stays as it is, even in a writable folder
// where it could be replaced.
TEST(SavePortChoice, ReadOnlyFileInAWritableFolderIsLeftAlone)
{
    TempFolder dir;
    // A folder of its own can be given to another user while the temporary folder around it keeps
    // its owner.
    const auto folder = dir / "settings";
    std::filesystem::create_directory(folder);
    const auto file = folder / "Torvane.ini";
    const std::string saved = "[TorvPort]\r\nCommPort=2\r\n";
    Spit(file, saved);
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    if (RunningAsRoot()) {
        // The parent stays with root, and the execute bit lets another user pass through it to the
        // folder given away below.
        std::filesystem::permissions(dir.Path(), std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);
        ASSERT_EQ(::chown(folder.c_str(), kOtherUid, kOtherGid), 0);
        ASSERT_EQ(::chown(file.c_str(), kOtherUid, kOtherGid), 0);
    }
    // The lambda turns the answer into a number: 0 means the save was declined, 1 that it claimed
    // to have written.
    EXPECT_EQ(AsUnprivilegedUser([&] { return SavePortChoice(file, 1, "COM1") ? 1 : 0; }), 0);
    EXPECT_EQ(Slurp(file), saved);
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"Torvane.ini"});
}

// As the user's own, run by root too: access() would let root write it.
TEST(SavePortChoice, ReadOnlyFileOfTheUsersOwnIsLeftAloneEvenByRoot)
{
    TempFolder dir;
    const auto file = dir / "Torvane.ini";
    const std::string saved = "[TorvPort]\r\nCommPort=2\r\n";
    Spit(file, saved);
    // The owner is left without a write bit. Root passes the kernel's permission checks
    // regardless, so the refusal has to come from the mode bits themselves.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    EXPECT_FALSE(SavePortChoice(file, 1, "COM1"));
    EXPECT_EQ(Slurp(file), saved);
    // Read-only stops the saving, not the reading.
    EXPECT_EQ(LoadPortChoice(file).index, 2);
}

TEST(SettingsFile, UnwritablePlaceNeitherCrashesNorLosesAnything)
{
    TempFolder dir;
    // No folder at all: nothing can be created there.
    const auto nowhere = dir / "missing-folder/Torvane.ini";
    // Index 0 stands for no choice read, and the call must return normally although it cannot
    // create the file.
    EXPECT_EQ(LoadPortChoice(nowhere).index, 0);
    EXPECT_FALSE(SavePortChoice(nowhere, 3, "COM3"));
    // Neither call may create the parent folder to make room for the file.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing-folder"));

    // A folder in the way of the file.
    const auto folder = dir / "Torvane.ini";
    std::filesystem::create_directory(folder);
    // The entry inside would be lost if the folder were cleared away to make room for a file.
    Spit(folder / "keep", "x");
    EXPECT_EQ(LoadPortChoice(folder).index, 0);
    EXPECT_FALSE(SavePortChoice(folder, 3, "COM3"));
    EXPECT_EQ(Slurp(folder / "keep"), "x");

    // A file that cannot be read is left exactly as it is, not rewritten empty.
    const auto huge = dir / "huge.ini";
    Spit(huge, "[TorvPort]\nCommPort=2\n");
    // Growing the file fills it with zero bytes up to one byte over the limit. The valid section
    // stays at its start, so a reader that took only the first part would give 2, and the expected
    // 0 shows that the file is turned down as a whole.
    std::filesystem::resize_file(huge, kMaxIniFileBytes + 1);
    EXPECT_EQ(LoadPortChoice(huge).index, 0);
    EXPECT_FALSE(SavePortChoice(huge, 3, "COM3"));
    EXPECT_EQ(std::filesystem::file_size(huge), kMaxIniFileBytes + 1);
    // The original text is 22 bytes long: 11 for the section line and 11 for the key line, line
    // ends included.
    EXPECT_EQ(Slurp(huge).substr(0, 22), "[TorvPort]\nCommPort=2\n");
}

TEST(SettingsFile, ReadOnlyFolderAndFileKeepTheSavedChoice)
{
    if (RunningAsRoot()) {
        GTEST_SKIP() << "permission bits do not stop root; UnwritablePlaceNeitherCrashesNorLosesAnything covers it";
    }
    TempFolder dir;
    const auto program = dir / "bin";
    std::filesystem::create_directory(program);
    const auto file = program / "Torvane.ini";
    const std::string saved = "[TorvPort]\nCommPort=2\n";
    Spit(file, saved);
    // The file is locked before its folder, and both are needed: in a writable folder a read-only
    // file could still be replaced by a new one.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    std::filesystem::permissions(program, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);

    EXPECT_EQ(LoadPortChoice(file).index, 2);
    EXPECT_FALSE(SavePortChoice(file, 1, "COM1"));
    EXPECT_EQ(Slurp(file), saved);
}

// The place can be written, but the new text is longer than the file and is
// cut off by a file-size limit, which stops root as it stops a full disk.
TEST(SavePortChoice, FinalWriteFailureIsThrownWithThePath)
{
    TempFolder dir;
    const auto file = dir / "Torvane.ini";
    // These 26 bytes set the limit below. The text to be saved needs 53, as the longer index and
    // the added name line take 27 more.
    Spit(file, "[TorvPort]\r\nCommPort=1\r\n\r\n");
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Only the soft limit is lowered; the hard limit stays, so an ordinary user may raise it again
    // at the end. With SIGXFSZ ignored, a write past the limit returns an error instead of killing
    // the test program.
    rlimit limited = old;
    limited.rlim_cur = std::filesystem::file_size(file);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);

    try {
        SavePortChoice(file, 12345, "COM12345");
        // ADD_FAILURE records the failure and carries on, so the limit is still restored below.
        ADD_FAILURE() << "the failed final write was not reported";
    } catch (const FileError& error) {
        // The message has to name the file, since that is what tells the user which place could
        // not be written.
        EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos) << error.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
}

// A full disk while saving: the old file stays whole and no temporary file
// is left behind.
TEST(SavePortChoice, FullDiskLeavesTheOldFileIntact)
{
    TempFolder dir;
    const auto file = dir / "Torvane.ini";
    std::string old;
    // Each round adds 43 bytes or a little more, until the text reaches 12288, three times the
    // limit set below.
    for (int i = 0; old.size() < 12 * 1024; ++i) {
        old += "[Robot" + std::to_string(i) + "]\r\nNote=a section the user keeps\r\n\r\n";
    }
    old += "[TorvPort]\r\nCommPort=1\r\n\r\n";
    Spit(file, old);
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    // The limit stops writing after 4096 bytes, so the save breaks off midway rather than at the
    // first byte. The old file is already longer than that, and a lower limit does not shorten it.
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The outcome is only noted here and checked once the old limit is back, so the checks
    // themselves run without it.
    bool thrown = false;
    try {
        SavePortChoice(file, 2, "COM3");
    } catch (const FileError&) {
        thrown = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_TRUE(thrown) << "the failed write was not reported";
    const std::string after = Slurp(file);
    // Comparing inside EXPECT_TRUE keeps a failure short: it reports the two sizes instead of
    // printing both texts of over 12 KiB.
    EXPECT_TRUE(after == old) << "the old file of " << old.size() << " bytes now holds " << after.size();
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"Torvane.ini"});
}

}  // namespace
}  // namespace torvane::files
