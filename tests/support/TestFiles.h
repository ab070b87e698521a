// Helpers for the files-layer tests: a private temporary folder per test and
// whole-file byte access that does not go through the code under test.
#pragma once

#include <grp.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "TempFolder.h"

namespace torvane::files::test {

using ::torvane::test::TempFolder;

// The names in a folder, sorted.
inline std::vector<std::string> FilesIn(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string Slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void Spit(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Permission bits do not stop root; tests that rely on them skip for root.
inline bool RunningAsRoot() { return ::geteuid() == 0; }

// Another user ("nobody"), for files and links that are not the tests' own.
inline constexpr uid_t kOtherUid = 65534;
inline constexpr gid_t kOtherGid = 65534;

// Runs `body` as a user whom permission bits stop: as kOtherUid in a child
// process when running as root, else here. Returns what `body` returned (a
// child can return 0..255), or -1 when the child could not switch users.
template <class Body>
int AsUnprivilegedUser(Body body)
{
    if (!RunningAsRoot()) {
        return body();
    }
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherGid) != 0 || ::setuid(kOtherUid) != 0) {
            ::_exit(255);
        }
        ::_exit(body());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255) {
        return -1;
    }
    return WEXITSTATUS(status);
}

}  // namespace torvane::files::test
