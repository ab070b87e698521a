/*
 * Checks an INI text held in memory from parsing through lookups and edits to writing it out.
 * FromText or ReadFile builds the object, the Read and Write calls work on its sections and
 * entries, and Text gives the normalised form while TextKeepingComments also puts back the lines
 * that parsing set aside. Lookups ignore case and take the last match, and writes follow the same
 * lookup. The file tests add the limits of the disk side: a missing file is empty, while an
 * oversized file, a folder or a FIFO throws FileError.
 */
#include "files/MemIniFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <random>

#include "TestFiles.h"
#include "files/FileBytes.h"

namespace torvane::files {
namespace {

using test::Slurp;
using test::Spit;
using test::TempFolder;

using namespace std::string_literals;

struct Normalised {
    const char* name;
    // A std::string rather than a C string, because one case carries a NUL inside the text and
    // must keep the bytes after it.
    std::string input;
    std::string written;
};

TEST(MemIniFile, ReadsAndWritesTheNormalisedForm)
{
    // In the written form each section ends with a blank line, even an empty one. Only the first =
    // splits an entry, so " a = b = c" becomes "a=b = c". Trimming takes spaces and control
    // characters but stops at 8-bit bytes, so \xA0 stays part of the key.
    const Normalised cases[] = {
            {"empty", "", ""},
            {"comments and blank lines only", "; note\r\n\r\n   \r\n", ""},
            {"comments and blank lines dropped", "; c\r\n\r\n[A]\r\n;k=0\r\n  \r\nk=1\r\n", "[A]\r\nk=1\r\n\r\n"},
            {"lines before the first section dropped", "k=0\r\nstray\r\n[A]\r\nk=1", "[A]\r\nk=1\r\n\r\n"},
            {"blanks around the first = trimmed", "[A]\r\n  key  =  v a l  \r\n a = b = c\r\n",
             "[A]\r\nkey=v a l\r\na=b = c\r\n\r\n"},
            {"entry without = kept", "[A]\r\n just text \r\n", "[A]\r\njust text\r\n\r\n"},
            {"section name trimmed, empty name kept", "[ Sec ]\r\n[]\r\n", "[Sec]\r\n\r\n[]\r\n\r\n"},
            {"bracket that opens no section is an entry", "[A]\r\n[\r\n[B]x\r\n", "[A]\r\n[\r\n[B]x\r\n\r\n"},
            {"LF only", "[A]\nk=1\n[B]\nj=2\n", "[A]\r\nk=1\r\n\r\n[B]\r\nj=2\r\n\r\n"},
            {"CR only", "[A]\rk=1\rj=2", "[A]\r\nk=1\r\nj=2\r\n\r\n"},
            {"mixed line ends", "[A]\r\n\n\rk=1\n\r\nj=2", "[A]\r\nk=1\r\nj=2\r\n\r\n"},
            {"duplicate sections and keys kept", "[A]\nk=1\nk=2\n[a]\nk=3\n",
             "[A]\r\nk=1\r\nk=2\r\n\r\n[a]\r\nk=3\r\n\r\n"},
            {"control characters trimmed", "\t[A]\x01\r\n\x1b\x1f k=1 \t\x02\r\n", "[A]\r\nk=1\r\n\r\n"},
            {"NUL ends the text", "[A]\nk=1\0\n[B]\nj=2"s, "[A]\r\nk=1\r\n\r\n"},
            {"8-bit bytes kept as they are", "[\xE9t\xE9]\n\xE9t\xE9 = \xE0\xA0\n\xA0x=1\xFF\n",
             "[\xE9t\xE9]\r\n\xE9t\xE9=\xE0\xA0\r\n\xA0x=1\xFF\r\n\r\n"},
            {"UTF-8 kept as it is", "[設定]\n名前 = 値\n", "[設定]\r\n名前=値\r\n\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MemIniFile::FromText(c.input).Text(), c.written) << c.name;
    }
}

struct Lookup {
    const char* input;
    const char* section;
    const char* key;
    int32_t expected;  // the fallback is 99
};

TEST(MemIniFile, ReadIntegerFindsTheLastMatchOrFallsBack)
{
    // The section is chosen first and the key is looked up only there. With [A] k=1, then [B],
    // then [a] j=1, the last match for "A" is [a], which has no k, so the result is 99 and not 1.
    const Lookup cases[] = {
            {"[TorvPort]\r\n  commport = 3 \r\n", "TorvPort", "CommPort", 3},
            {"[torvport]\nCOMMPORT=4", "TORVPORT", "CommPort", 4},
            {"[A]\nk=1\nk=2", "A", "k", 2},
            {"[A]\nk=1\n[B]\nk=5\n[a]\nj=1", "A", "k", 99},  // only the last [A] counts
            {"[A]\nk=1\n[a]\nk=7", "A", "k", 7},
            {"[A]\nk=0x2", "A", "k", 2},
            {"[A]\nk=$10", "A", "k", 16},
            {"[A]\nk=two", "A", "k", 99},
            {"[A]\nk=", "A", "k", 99},
            {"[A]\nk", "A", "k", 99},
            {"[A]\nk=1 2", "A", "k", 99},
            {"[A]\nk=99999999999", "A", "k", 99},
            {"[A]\nk=-12", "B", "k", 99},
            {"k=1\n[A]", "A", "k", 99},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MemIniFile::FromText(c.input).ReadInteger(c.section, c.key, 99), c.expected) << c.input;
    }
}

TEST(MemIniFile, ReadBoolIsAnIntegerTest)
{
    // Any non-zero integer is true, including -1. The word "true" is no integer, so it gives
    // whichever fallback is passed; it is asked for with both to show that.
    const auto ini = MemIniFile::FromText("[A]\nzero=0\ntwo=2\nminus=-1\nword=true\n");
    EXPECT_FALSE(ini.ReadBool("A", "zero", true));
    EXPECT_TRUE(ini.ReadBool("A", "two", false));
    EXPECT_TRUE(ini.ReadBool("A", "minus", false));
    EXPECT_FALSE(ini.ReadBool("A", "word", false));
    EXPECT_TRUE(ini.ReadBool("A", "word", true));
    EXPECT_TRUE(ini.ReadBool("A", "missing", true));
}

TEST(MemIniFile, WritesReplaceInPlaceOrAppend)
{
    // The first [A] keeps both of its k entries, because the write looks in the last matching
    // section only, as a read does.
    auto ini = MemIniFile::FromText("[A]\nx=1\nk=5\nk=6\ny=2\n[B]\nj=1\n[a]\nz=0\n");
    ini.WriteInteger("A", "K", -7);  // the last [A] (here "[a]") has no k: appended there
    ini.WriteInteger("b", "J", 3);  // replaced in place, written with the caller's spelling
    ini.WriteBool("New", "flag", true);  // new section at the end
    ini.WriteBool("New", "other", false);
    EXPECT_EQ(ini.Text(), "[A]\r\nx=1\r\nk=5\r\nk=6\r\ny=2\r\n\r\n"
                          "[B]\r\nJ=3\r\n\r\n"
                          "[a]\r\nz=0\r\nK=-7\r\n\r\n"
                          "[New]\r\nflag=1\r\nother=0\r\n\r\n");

    // Within one section the last duplicate is replaced, the one a read would find; k=1 stays
    // where it was.
    auto duplicates = MemIniFile::FromText("[A]\nk=1\nx=0\nk=2\n");
    duplicates.WriteInteger("A", "k", 3);
    EXPECT_EQ(duplicates.Text(), "[A]\r\nk=1\r\nx=0\r\nk=3\r\n\r\n");

    // A cleared object stays usable: the next write creates its section anew.
    duplicates.Clear();
    EXPECT_EQ(duplicates.Text(), "");
    duplicates.WriteInteger("A", "k", 4);
    EXPECT_EQ(duplicates.Text(), "[A]\r\nk=4\r\n\r\n");
}

// Reading our own output must give it back unchanged, whatever went in.
TEST(MemIniFile, NormalFormIsStableForBinaryInput)
{
    // The fixed seed makes a failing round come up again on the next run.
    std::mt19937 random(2026);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 50; ++round) {
        std::string input(4096, '\0');
        for (char& c : input) {
            // Few NULs, many brackets, = and line ends, so the text runs long.
            const int b = byte(random);
            // A drawn 0 becomes a line feed, so no NUL gets in to end the text early. Values 1 to
            // 15 pick one of the six structural characters: 9 % 6 is 3, which gives ';'. Values
            // from 16 up stand for themselves.
            c = b == 0 ? '\n' : b < 16 ? "[]=;\r\n"[b % 6] : static_cast<char>(b);
        }
        // The first pass may change the input freely; only the second pass has to change nothing.
        const std::string once = MemIniFile::FromText(input).Text();
        EXPECT_EQ(MemIniFile::FromText(once).Text(), once) << "round " << round;
    }
}

struct Kept {
    const char* name;
    std::string input;
    std::string kept;
};

// The lines that reading drops from view come back as they were read, where
// they stood; everything else is in the normalised form.
TEST(MemIniFile, TextKeepingCommentsPutsTheDroppedLinesBack)
{
    // Comments keep their own blanks and control characters, but blank lines are still dropped.
    // Those after a section's last entry move below its closing blank line when another section
    // follows, and so sit directly above that header. In the last section they stay above the
    // closing blank line. Lines ahead of the first section come back untouched: "stray = 1" keeps
    // its blanks.
    const Kept cases[] = {
            {"no comments: the normalised form", "[A]\n k = 1 \n\n[B]\n", "[A]\r\nk=1\r\n\r\n[B]\r\n\r\n"},
            {"lines before the first section", "; top\nstray = 1\n\n[A]\nk=1\n",
             "; top\r\nstray = 1\r\n[A]\r\nk=1\r\n\r\n"},
            {"no section at all", "  ; just a note\r\nhello\r\n", "  ; just a note\r\nhello\r\n"},
            {"comments among entries", "[A]\n;one\nk=1\n\t; two \nj=2\n",
             "[A]\r\n;one\r\nk=1\r\n\t; two \r\nj=2\r\n\r\n"},
            {"comments after the last entry go above the next section", "[A]\nk=1\n;about B\n\n;more\n[B]\nj=2\n",
             "[A]\r\nk=1\r\n\r\n;about B\r\n;more\r\n[B]\r\nj=2\r\n\r\n"},
            {"a section of comments only", "[A]\n;a\n[B]\n", "[A]\r\n\r\n;a\r\n[B]\r\n\r\n"},
            {"comments at the end stay at the end", "[A]\nk=1\n; end", "[A]\r\nk=1\r\n; end\r\n\r\n"},
            {"8-bit bytes", "; \xE9t\xE9\n[A]\n;\xFF\n", "; \xE9t\xE9\r\n[A]\r\n;\xFF\r\n\r\n"},
    };
    for (const auto& c : cases) {
        const auto ini = MemIniFile::FromText(c.input);
        EXPECT_EQ(ini.TextKeepingComments(), c.kept) << c.name;
        // The kept form must be valid input too: read again, it has to give the same entries and
        // the same comments in the same places.
        const auto reread = MemIniFile::FromText(c.kept);
        EXPECT_EQ(reread.Text(), ini.Text()) << c.name << ": reading the kept text differs";
        EXPECT_EQ(reread.TextKeepingComments(), c.kept) << c.name << ": not stable";
    }
}

TEST(MemIniFile, WritesLandAfterTheLastEntryNotAmongComments)
{
    // The new j goes directly after k, the last entry, and so above "; tail". That comment was
    // read at the end of the text and stays above the blank line even once [B] follows.
    auto ini = MemIniFile::FromText("; top\n[A]\n; about k\nk=1\n; tail\n");
    ini.WriteString("A", "j", "two");
    ini.WriteString("a", "K", "3");
    ini.WriteInteger("B", "x", 1);
    EXPECT_EQ(ini.TextKeepingComments(),
              "; top\r\n[A]\r\n; about k\r\nK=3\r\nj=two\r\n; tail\r\n\r\n[B]\r\nx=1\r\n\r\n");
    EXPECT_EQ(ini.Text(), "[A]\r\nK=3\r\nj=two\r\n\r\n[B]\r\nx=1\r\n\r\n");
    // Clearing drops the comments along with the entries.
    ini.Clear();
    EXPECT_EQ(ini.TextKeepingComments(), "");
}

TEST(MemIniFile, ReadStringAndHasSection)
{
    const auto ini = MemIniFile::FromText("[A]\n;k=0\nk = v w \nempty=\nbare\n[b]\n");
    EXPECT_EQ(ini.ReadString("a", "K"), std::optional<std::string>("v w"));
    // An empty value is a value, while an entry without = has none. ReadString tells the two
    // apart; ReadInteger answers both with its fallback.
    EXPECT_EQ(ini.ReadString("A", "empty"), std::optional<std::string>(""));
    EXPECT_EQ(ini.ReadString("A", "bare"), std::nullopt);
    EXPECT_EQ(ini.ReadString("A", ";k"), std::nullopt);  // a comment is no entry
    EXPECT_EQ(ini.ReadString("C", "k"), std::nullopt);
    EXPECT_TRUE(ini.HasSection("B"));
    EXPECT_FALSE(ini.HasSection("C"));
    // Brackets inside a comment open no section.
    EXPECT_FALSE(MemIniFile::FromText("k=1\n; [A]\n").HasSection("A"));
}

TEST(MemIniFile, MissingFileReadsAsEmptyAndEmptyIniWritesZeroBytes)
{
    TempFolder dir;
    EXPECT_EQ(MemIniFile::ReadFile(dir / "missing.ini").Text(), "");
    EXPECT_EQ(MemIniFile::ReadFile(dir / "no-such-folder/x.ini").Text(), "");

    Spit(dir / "old.ini", "; only a comment\n");
    // WriteFile writes the form without comments, so a file holding only a comment shrinks to
    // nothing but is not removed.
    MemIniFile::ReadFile(dir / "old.ini").WriteFile(dir / "old.ini");
    EXPECT_TRUE(std::filesystem::exists(dir / "old.ini"));
    EXPECT_EQ(std::filesystem::file_size(dir / "old.ini"), 0u);
}

TEST(MemIniFile, LargeFileIsReadWholeAndOversizedOneRefused)
{
    TempFolder dir;
    std::string large;
    while (large.size() < 4 * 1024 * 1024) {
        large += "; filler line that a user might have pasted in by mistake\r\n[Other]\r\nk=1\r\n";
    }
    // The wanted entry stands at the very end and differs from the fallback 0, so a read cut short
    // at any point would show.
    large += "[A]\nk=42\n";
    Spit(dir / "large.ini", large);
    EXPECT_EQ(MemIniFile::ReadFile(dir / "large.ini").ReadInteger("A", "k", 0), 42);

    const auto huge = dir / "huge.ini";
    Spit(huge, "[A]\nk=1\n");
    // One byte over the limit is enough to be refused.
    std::filesystem::resize_file(huge, kMaxIniFileBytes + 1);  // sparse, so cheap
    try {
        MemIniFile::ReadFile(huge);
        FAIL() << "an oversized file was read";
    } catch (const FileError& error) {
        EXPECT_NE(std::string(error.what()).find(huge.string()), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("too large"), std::string::npos) << error.what();
    }
}

TEST(MemIniFile, FolderOrFifoInTheWayFailsWithThePathInTheMessage)
{
    TempFolder dir;
    const auto folder = dir / "folder.ini";
    std::filesystem::create_directory(folder);
    // Opening a FIFO to read normally waits for a writer, and there is none here, so a plain open
    // would hang the test instead of failing it.
    const auto fifo = dir / "fifo.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    for (const auto& path : {folder, fifo}) {
        try {
            MemIniFile::ReadFile(path);
            // ADD_FAILURE lets the loop go on to the write check, where FAIL would leave the test.
            ADD_FAILURE() << "read " << path;
        } catch (const FileError& error) {
            EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
        }
        // Writing must fail too, not block on a FIFO without a reader.
        EXPECT_THROW(MemIniFile::FromText("[A]\nk=1").WriteFile(path), FileError) << path;
    }
}

}  // namespace
}  // namespace torvane::files
