#include "files/SettingsFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include "TestFiles.h"
#include "files/FileBytes.h"

namespace torvane::files {
namespace {

using test::RunningAsRoot;
using test::Slurp;
using test::Spit;
using test::TempDir;

TEST(SettingsFilePath, BesideTheProgramWhenWritableElseUserConfig) {
  TempDir dir;
  const auto program = dir / "bin";
  const auto config = dir / "config";
  std::filesystem::create_directory(program);
  ASSERT_EQ(::setenv("XDG_CONFIG_HOME", config.c_str(), 1), 0);

  EXPECT_EQ(SettingsFilePath(program), program / "Torvane.ini");

  // A folder named like the file cannot be written, not even by root.
  std::filesystem::create_directory(program / "Torvane.ini");
  EXPECT_EQ(SettingsFilePath(program), config / "torvane" / "Torvane.ini");
  EXPECT_TRUE(std::filesystem::is_directory(config / "torvane"));

  ASSERT_EQ(::unsetenv("XDG_CONFIG_HOME"), 0);
  ASSERT_EQ(::setenv("HOME", dir.path().c_str(), 1), 0);
  EXPECT_EQ(SettingsFilePath(program), dir / ".config/torvane/Torvane.ini");
}

TEST(SettingsFilePath, ReadOnlyProgramFolderFallsBack) {
  if (RunningAsRoot()) {
    GTEST_SKIP() << "permission bits do not stop root; the folder-in-the-way case covers the fallback";
  }
  TempDir dir;
  const auto program = dir / "bin";
  std::filesystem::create_directory(program);
  std::filesystem::permissions(program, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  ASSERT_EQ(::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1), 0);
  EXPECT_EQ(SettingsFilePath(program), dir / "config/torvane/Torvane.ini");
}

struct LoadCase {
  const char* name;
  const char* before;  // nullptr: no file
  int32_t index;
  const char* after;
};

TEST(LoadPortIndex, ReadsTheIndexAndWritesTheFileBack) {
  const LoadCase cases[] = {
      {"no file", nullptr, 0, ""},
      {"blanks and case", "[TorvPort]\r\n  commport = 3 \r\n", 3, "[TorvPort]\r\ncommport=3\r\n\r\n"},
      {"hex", "[TorvPort]\nCommPort=0x2\n", 2, "[TorvPort]\r\nCommPort=0x2\r\n\r\n"},
      {"not a number", "[TorvPort]\nCommPort=two\n", 0, "[TorvPort]\r\nCommPort=two\r\n\r\n"},
      {"outside the list is the caller's check", "[TorvPort]\nCommPort=5\n", 5, "[TorvPort]\r\nCommPort=5\r\n\r\n"},
      {"other sections carried", "; mine\n[Mine]\nx = 1\n[TorvPort]\nCommPort=1\n", 1,
       "[Mine]\r\nx=1\r\n\r\n[TorvPort]\r\nCommPort=1\r\n\r\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto file = dir / "Torvane.ini";
    if (c.before != nullptr) {
      Spit(file, c.before);
    }
    EXPECT_EQ(LoadPortIndex(file), c.index) << c.name;
    EXPECT_TRUE(std::filesystem::exists(file)) << c.name;
    EXPECT_EQ(Slurp(file), c.after) << c.name;
  }
}

TEST(SavePortIndex, ProbesThenStoresTheIndex) {
  TempDir dir;
  const auto file = dir / "Torvane.ini";
  EXPECT_TRUE(SavePortIndex(file, 1));
  EXPECT_EQ(Slurp(file), "[TorvPort]\r\nCommPort=1\r\n\r\n");

  Spit(file, "[Mine]\nx=1\n[TorvPort]\n  commport = 3 \nother=4\n");
  EXPECT_TRUE(SavePortIndex(file, 2));
  EXPECT_EQ(Slurp(file), "[Mine]\r\nx=1\r\n\r\n[TorvPort]\r\nCommPort=2\r\nother=4\r\n\r\n");
  EXPECT_EQ(LoadPortIndex(file), 2);
}

TEST(SettingsFile, UnwritablePlaceNeitherCrashesNorLosesAnything) {
  TempDir dir;
  // No folder at all: nothing can be created there.
  const auto nowhere = dir / "missing-folder/Torvane.ini";
  EXPECT_EQ(LoadPortIndex(nowhere), 0);
  EXPECT_FALSE(SavePortIndex(nowhere, 3));
  EXPECT_FALSE(std::filesystem::exists(dir / "missing-folder"));

  // A folder in the way of the file.
  const auto folder = dir / "Torvane.ini";
  std::filesystem::create_directory(folder);
  Spit(folder / "keep", "x");
  EXPECT_EQ(LoadPortIndex(folder), 0);
  EXPECT_FALSE(SavePortIndex(folder, 3));
  EXPECT_EQ(Slurp(folder / "keep"), "x");

  // A file that cannot be read is left exactly as it is, not rewritten empty.
  const auto huge = dir / "huge.ini";
  Spit(huge, "[TorvPort]\nCommPort=2\n");
  std::filesystem::resize_file(huge, kMaxIniFileBytes + 1);
  EXPECT_EQ(LoadPortIndex(huge), 0);
  EXPECT_FALSE(SavePortIndex(huge, 3));
  EXPECT_EQ(std::filesystem::file_size(huge), kMaxIniFileBytes + 1);
  EXPECT_EQ(Slurp(huge).substr(0, 22), "[TorvPort]\nCommPort=2\n");
}

TEST(SettingsFile, ReadOnlyFolderAndFileKeepTheSavedChoice) {
  if (RunningAsRoot()) {
    GTEST_SKIP() << "permission bits do not stop root; UnwritablePlaceNeitherCrashesNorLosesAnything covers it";
  }
  TempDir dir;
  const auto program = dir / "bin";
  std::filesystem::create_directory(program);
  const auto file = program / "Torvane.ini";
  const std::string saved = "[TorvPort]\nCommPort=2\n";
  Spit(file, saved);
  std::filesystem::permissions(file, std::filesystem::perms::owner_read);
  std::filesystem::permissions(program, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);

  EXPECT_EQ(LoadPortIndex(file), 2);
  EXPECT_FALSE(SavePortIndex(file, 1));
  EXPECT_EQ(Slurp(file), saved);
}

// The probe rewrites the file as it is; the final write is longer and is cut
// off by a file-size limit, which stops root as it stops a full disk.
TEST(SavePortIndex, FinalWriteFailureIsThrownWithThePath) {
  TempDir dir;
  const auto file = dir / "Torvane.ini";
  Spit(file, "[TorvPort]\r\nCommPort=1\r\n\r\n");
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit limited = old;
  limited.rlim_cur = std::filesystem::file_size(file);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);

  try {
    SavePortIndex(file, 12345);
    ADD_FAILURE() << "the failed final write was not reported";
  } catch (const FileError& error) {
    EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos) << error.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
}

}  // namespace
}  // namespace torvane::files
