/*
 * Checks the bytes SaveParameterFile writes and the values or errors ReadParameterFile gives back,
 * using real files in temporary folders. Expected values are plain numbers in a
 * ParameterFileValues, which Of() turns into the servo::ParameterValues that the functions under
 * test take and return. Spit writes an input, Slurp reads a result back, and FilesIn shows whether
 * a call left anything extra in the folder. Faulty entries in a readable file fall back to the
 * read defaults, while a file that is no parameter file throws FileError. A save that fails
 * returns false and must leave the old file as it was.
 */
#include "servo/tasks/ParameterFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "TestFiles.h"
#include "files/FileBytes.h"
#include "files/SvbFile.h"

namespace torvane::tasks {

using servo::FactoryDefaults;

namespace {

using files::FileError;
using files::kMaxIniFileBytes;
using files::kMaxParameterFileBytes;
using files::test::FilesIn;
using files::test::RunningAsRoot;
using files::test::Slurp;
using files::test::Spit;
using files::test::TempFolder;

using namespace std::string_literals;

// The build must define this macro as the path of the folder that holds factory.SVB and other.SVB.
const std::filesystem::path kFixtures = TORVANE_FILES_FIXTURES;

// The thirteen values of a file by their keys, at the read defaults unless
// set: the expectations stated here as plain numbers, apart from the table.
struct ParameterFileValues {
    int32_t str = 100;  // "STR"
    int32_t spd = 100;  // "SPD"
    int32_t tmp = 128;  // "TMP"
    int32_t cur = 128;  // "CUR"
    int32_t punch = 5;  // "PUNCH"
    int32_t dband = 3;  // "DBAND"
    int32_t dump = 128;  // "DUMP"
    int32_t saf = 100;  // "SAF"
    // In the file a flag is a number: REVERSE=2 reads as true, while the word true is no number
    // and leaves the default.
    bool reverse = false;  // "REVERSE"
    bool krkr = false;  // "KRKR"
    bool slave = false;  // "SLAVE"
    int32_t limL = 11500;  // "LIM_L"
    int32_t limR = 3500;  // "LIM_R"
};

servo::ParameterValues Of(const ParameterFileValues& v)
{
    servo::ParameterValues values;
    // The three flags become 1 or 0 here, as they share one integer type with the other values.
    const std::pair<const char*, int32_t> keyed[] = {
            {"STR", v.str},     {"SPD", v.spd},    {"TMP", v.tmp},    {"CUR", v.cur},         {"PUNCH", v.punch},
            {"DBAND", v.dband}, {"DUMP", v.dump},  {"SAF", v.saf},    {"REVERSE", v.reverse}, {"KRKR", v.krkr},
            {"SLAVE", v.slave}, {"LIM_L", v.limL}, {"LIM_R", v.limR},
    };
    for (const auto& [key, value] : keyed) {
        // The lookup is dereferenced without a check, so a key listed above has to exist in the
        // parameter table.
        values.Set(*servo::FindParameterByFileKey(key), value);
    }
    return values;
}

int32_t ValueOf(const servo::ParameterValues& values, const char* key)
{
    // An unset parameter comes back as -999, which matches none of the expected numbers and so
    // can't pass for a stored 0.
    return values.Get(*servo::FindParameterByFileKey(key)).value_or(-999);
}

// The window's factory defaults, as a save right after start writes them.
ParameterFileValues FactoryDefaults()
{
    // Fields not set below keep the read defaults: TMP, CUR and DUMP at 128, the flags off, the
    // limits at 11500 and 3500.
    ParameterFileValues v;
    v.str = 60;
    v.spd = 127;
    v.punch = 1;
    v.dband = 2;
    v.saf = 250;
    return v;
}

// The values go in by position, in the order of the struct's members, so moving a member there
// changes their meaning here. Each differs from both the read defaults and the factory defaults,
// so a key lost in saving or reading shows up.
ParameterFileValues OtherValues() { return {127, 1, 0, 255, 10, 5, 1, 10, true, true, true, 8000, 7000}; }

struct Golden {
    const char* fixture;
    ParameterFileValues values;
};

TEST(ParameterFile, SavedBytesMatchTheHandWrittenFixtures)
{
    const Golden cases[] = {{"factory.SVB", FactoryDefaults()}, {"other.SVB", OtherValues()}};
    for (const auto& c : cases) {
        TempFolder dir;
        const auto file = dir / "x.SVB";
        // Whatever the old file held does not survive.
        Spit(file, "; old comment\r\n[Other]\r\nk=1\r\n[Torvane]\r\nSTR=1\r\nEXTRA=5\r\n");
        ASSERT_TRUE(SaveParameterFile(file, Of(c.values))) << c.fixture;
        EXPECT_EQ(Slurp(file), Slurp(kFixtures / c.fixture)) << c.fixture;
        // Reads the fixture, not the file just saved, so a mistake shared by writer and reader
        // can't cancel itself out.
        EXPECT_EQ(ReadParameterFile(kFixtures / c.fixture), Of(c.values)) << c.fixture;
        EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"x.SVB"}) << c.fixture;
    }
}

TEST(ParameterFile, RoundTripKeepsEveryValue)
{
    TempFolder dir;
    // The flags are mixed, unlike those of the two fixtures, which are all off or all on, so KRKR
    // swapped with a neighbour would be seen.
    ParameterFileValues values{1, 2, 3, 4, 6, 4, 200, 11, false, true, false, 9000, 6999};
    ASSERT_TRUE(SaveParameterFile(dir / "a.SVB", Of(values)));
    EXPECT_EQ(ReadParameterFile(dir / "a.SVB"), Of(values));
}

// Takes a plain function pointer, so a lambda passed here must capture nothing.
ParameterFileValues Defaults(void (*change)(ParameterFileValues&))
{
    ParameterFileValues v;
    change(v);
    return v;
}

// Exactly `size` bytes: comments and junk keys, then "STR=42".
std::string LargeFile(std::size_t size)
{
    const std::string chunk = "; a comment line copied many times over by a broken tool\r\nJUNK=1\r\n";
    const std::string last = "STR=42\r\n";
    std::string text = "[Torvane]\r\n";
    // Adds whole chunks while the end still fits: 8 bytes for the STR line and 3 for the semicolon
    // and line break of the filler line.
    while (text.size() + chunk.size() + last.size() + 3 <= size) {
        text += chunk;
    }
    // The filler takes up what is left, possibly with no x at all, so the sum is exactly size.
    // That needs a size of at least 22 (11 for the section line, then 3 and 8), or the unsigned
    // subtraction would wrap.
    text += ";" + std::string(size - text.size() - last.size() - 3, 'x') + "\r\n";
    return text + last;
}

struct Broken {
    const char* name;
    std::optional<std::string> bytes;  // nothing: no file
    ParameterFileValues expected;
};

TEST(ParameterFile, BrokenInputsTakeTheReadDefaults)
{
    // Text that is not a whole number counts as if its key were absent, so 1.5, 12 with other
    // bytes after it, and an empty value leave the default. Of two sections the earlier is dropped
    // whole, not merged: its STR=1 is lost and STR stays at 100.
    const Broken cases[] = {
            {"the section alone", "[Torvane]\r\n", {}},
            {"keys missing", "[Torvane]\r\nSPD=20\r\n", Defaults([](auto& v) { v.spd = 20; })},
            {"garbage values", "[Torvane]\r\nSTR=abc\r\nTMP=1.5\r\nCUR=12\xC2\xB0\r\nREVERSE=true\r\nLIM_L=\r\n", {}},
            {"hex values", "[Torvane]\r\nSTR=0x40\r\nLIM_L=$2328\r\n", Defaults([](auto& v) {
                 v.str = 64;
                 // Both 0x and $ mark hexadecimal: $2328 is 8192 + 768 + 32 + 8 = 9000.
                 v.limL = 9000;
             })},
            {"duplicate keys: the last wins", "[Torvane]\r\nSTR=1\r\nSTR=2\r\n", Defaults([](auto& v) { v.str = 2; })},
            {"duplicate sections: the last counts", "[Torvane]\r\nSTR=1\r\n[TORVANE]\r\nSPD=2\r\n",
             Defaults([](auto& v) { v.spd = 2; })},
            {"LF only, case and blanks", "[torvane]\nlim_l = 9000\n reverse=2 \n", Defaults([](auto& v) {
                 v.limL = 9000;
                 v.reverse = true;
             })},
            {"out of range is not clamped here", "[Torvane]\nSTR=0\nPUNCH=20\nLIM_L=5000\nSAF=-1\n",
             Defaults([](auto& v) {
                 // STR starts at 1 and LIM_L at 8000, yet 0 and 5000 come through unchanged, so a
                 // value just read is not yet known to be in range.
                 v.str = 0;
                 v.punch = 20;
                 v.limL = 5000;
                 v.saf = -1;
             })},
            {"keys in another order", "[Torvane]\nLIM_R=4000\nSLAVE=1\nSTR=7\n", Defaults([](auto& v) {
                 v.limR = 4000;
                 v.slave = true;
                 v.str = 7;
             })},
            {"a number too large for an integer, as any text that is none", "[Torvane]\r\nSTR=999999999999\r\n", {}},
            {"largest file", LargeFile(kMaxParameterFileBytes), Defaults([](auto& v) { v.str = 42; })},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        const auto file = dir / "in.SVB";
        if (c.bytes) {
            Spit(file, *c.bytes);
        }
        EXPECT_EQ(ReadParameterFile(file), Of(c.expected)) << c.name;
        EXPECT_EQ(FilesIn(dir.Path()).size(), c.bytes ? 1u : 0u) << c.name << ": loading changed the folder";
    }
}

// The read defaults as plain numbers, not through the structure that holds them.
TEST(ParameterFile, ReadDefaults)
{
    TempFolder dir;
    Spit(dir / "bare.SVB", "[Torvane]\r\n");
    const servo::ParameterValues v = ReadParameterFile(dir / "bare.SVB");
    // These numbers repeat the initializers of ParameterFileValues on purpose, so a changed read
    // default has to be edited in both places.
    EXPECT_EQ(ValueOf(v, "STR"), 100);
    EXPECT_EQ(ValueOf(v, "SPD"), 100);
    EXPECT_EQ(ValueOf(v, "TMP"), 128);
    EXPECT_EQ(ValueOf(v, "CUR"), 128);
    EXPECT_EQ(ValueOf(v, "PUNCH"), 5);
    EXPECT_EQ(ValueOf(v, "DBAND"), 3);
    EXPECT_EQ(ValueOf(v, "DUMP"), 128);
    EXPECT_EQ(ValueOf(v, "SAF"), 100);
    EXPECT_EQ(ValueOf(v, "REVERSE"), 0);
    EXPECT_EQ(ValueOf(v, "KRKR"), 0);
    EXPECT_EQ(ValueOf(v, "SLAVE"), 0);
    EXPECT_EQ(ValueOf(v, "LIM_L"), 11500);
    EXPECT_EQ(ValueOf(v, "LIM_R"), 3500);
}

std::string Utf16(const std::string& ascii)
{
    // Starts with the little-endian byte order mark; then each character is followed by a zero
    // byte, which is right for ASCII only.
    std::string text = "\xFF\xFE";
    for (char c : ascii) {
        text += c;
        text += '\0';
    }
    return text;
}

struct NotAParameterFile {
    const char* name;
    std::optional<std::string> bytes;  // nothing: no file
    const char* reason;  // in the message
};

// Loading such a file as the defaults would leave them ready for PROGRAM.
TEST(ParameterFile, FileWithoutTheSectionOrTooLargeIsRefused)
{
    // The s suffix keeps the bytes after an embedded NUL, where a plain literal would end. The
    // last case is one byte above the largest file that BrokenInputsTakeTheReadDefaults loads, so
    // the limit itself is still allowed.
    const NotAParameterFile cases[] = {
            {"no file", std::nullopt, "no such file"},
            {"empty file", "", "[Torvane]"},
            {"other section only", "[Other]\r\nSTR=50\r\n", "[Torvane]"},
            {"keys without a section", "STR=50\r\nSPD=50\r\n", "[Torvane]"},
            {"a picture", "\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01[Torvane]\r\n"s, "not a Torvane parameter file"},
            {"UTF-16 text", Utf16("[Torvane]\r\nSTR=50\r\n"), "not a Torvane parameter file"},
            {"the section, then a NUL", "[Torvane]\0\r\nSTR=50\r\n"s, "a NUL or other control bytes"},
            {"binary bytes", "[Torvane]\n\xFF\xFE\x01=\x02\nDUMP=9\n"s, "a NUL or other control bytes"},
            {"an escape sequence in a value", "[Torvane]\r\nSTR=5\x1b[2J\r\n", "a NUL or other control bytes"},
            {"one byte too large", LargeFile(kMaxParameterFileBytes + 1), "too large"},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        const auto file = dir / "in.SVB";
        if (c.bytes) {
            Spit(file, *c.bytes);
        }
        try {
            ReadParameterFile(file);
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const FileError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(file.string()), std::string::npos) << c.name << ": " << message;
            // The message has to name both the file and the reason, since one exception type
            // covers all these refusals.
            EXPECT_NE(message.find(c.reason), std::string::npos) << c.name << ": " << message;
        }
    }
}

// The window takes them for no value; a program without one refuses them.
TEST(ParameterFile, NumbersTooLargeForAnIntegerAreListed)
{
    TempFolder dir;
    Spit(dir / "in.SVB", "[Torvane]\r\nSTR=999999999999\r\nSPD=50\r\nLIM_L=$1FFFFFFFF\r\nTMP=abc\r\n");
    std::vector<std::string> beyondRange;
    EXPECT_EQ(ReadParameterFile(dir / "in.SVB", &beyondRange), Of(Defaults([](auto& v) { v.spd = 50; })));
    // The entries quote the text as the file has it, with the range of the parameter. TMP=abc is
    // missing from the list because it is no number at all, though it too leaves the default.
    EXPECT_EQ(beyondRange, (std::vector<std::string>{"STR=999999999999 is outside 1..127",
                                                     "LIM_L=$1FFFFFFFF is outside 8000..12000"}));
}

TEST(ParameterFile, UnreadableFileIsAClearError)
{
    TempFolder dir;
    std::filesystem::create_directory(dir / "folder.SVB");
    const auto huge = dir / "huge.SVB";
    Spit(huge, "[Torvane]\r\nSTR=1\r\n");
    // Growing the file fills it with zero bytes, one past the limit, without having to write them.
    std::filesystem::resize_file(huge, kMaxIniFileBytes + 1);
    for (const auto& path : {dir / "folder.SVB", huge}) {
        try {
            ReadParameterFile(path);
            ADD_FAILURE() << path;
        } catch (const FileError& error) {
            EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
        }
    }
}

TEST(ParameterFile, FailedSaveLeavesTheOldFileIntact)
{
    TempFolder dir;
    const std::string old = Slurp(kFixtures / "other.SVB");

    // A folder in the way of the target, and a missing folder on the way.
    std::filesystem::create_directory(dir / "folder.SVB");
    EXPECT_FALSE(SaveParameterFile(dir / "folder.SVB", Of(FactoryDefaults())));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.SVB"));
    EXPECT_FALSE(SaveParameterFile(dir / "missing/x.SVB", Of(FactoryDefaults())));

    // A full disk, simulated by a file-size limit smaller than the new file;
    // it stops root too.
    const auto file = dir / "x.SVB";
    Spit(file, old);
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write beyond the limit fails with an error; by default the signal
    // would end the test program.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Only the soft limit is lowered, so the process may raise it again afterwards.
    rlimit limited = saved;
    limited.rlim_cur = 40;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The result is kept and checked after the limit is restored, because the limit holds for the
    // whole process, including a log the test run may write.
    const bool savedOnFullDisk = SaveParameterFile(file, Of(FactoryDefaults()));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(savedOnFullDisk);
    EXPECT_EQ(Slurp(file), old);

    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"folder.SVB", "x.SVB"})) << "temporary file left behind";
}

TEST(ParameterFile, FailedSaveIntoReadOnlyFolder)
{
    if (RunningAsRoot()) {
        GTEST_SKIP() << "permission bits do not stop root; FailedSaveLeavesTheOldFileIntact covers the failure";
    }
    TempFolder dir;
    const auto folder = dir / "ro";
    std::filesystem::create_directory(folder);
    const std::string old = Slurp(kFixtures / "other.SVB");
    Spit(folder / "x.SVB", old);
    // The folder can be listed and entered but takes no new entries. The old x.SVB stays writable
    // itself, so a save that wrote in place would succeed and fail this test.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);

    EXPECT_FALSE(SaveParameterFile(folder / "x.SVB", Of(FactoryDefaults())));
    EXPECT_FALSE(SaveParameterFile(folder / "new.SVB", Of(FactoryDefaults())));
    EXPECT_EQ(Slurp(folder / "x.SVB"), old);
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"x.SVB"});
}

// Saving through a link must update the file it points to and keep the
// file's permissions, as writing in place would.
TEST(ParameterFile, SaveKeepsLinkAndPermissions)
{
    TempFolder dir;
    std::filesystem::create_directory(dir / "shared");
    const auto real = dir / "shared/robot.SVB";
    Spit(real, "old");
    // Mode 0640 differs from the 0644 a new file gets under the common umask 022, so permissions
    // that were not carried over show up.
    std::filesystem::permissions(real, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                               std::filesystem::perms::group_read);
    const auto link = dir / "link.SVB";
    // The target is relative to the link's own folder, not to the working directory.
    std::filesystem::create_symlink("shared/robot.SVB", link);

    ASSERT_TRUE(SaveParameterFile(link, Of(OtherValues())));
    // A save that renamed its new file over the link would replace the link and leave robot.SVB
    // old.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(Slurp(real), Slurp(kFixtures / "other.SVB"));
    EXPECT_EQ(std::filesystem::status(real).permissions(), std::filesystem::perms::owner_read |
                                                                   std::filesystem::perms::owner_write |
                                                                   std::filesystem::perms::group_read);
}

}  // namespace
}  // namespace torvane::tasks
