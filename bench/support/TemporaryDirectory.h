#pragma once
// A private folder under the temporary directory (mode 0700, from mkdtemp)
// for a benchmark's port-map links, removed with everything in it.
#include <stdlib.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace torvane::bench {

class TemporaryDirectory {
public:
    TemporaryDirectory()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "torvane-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary directory in " +
                                     std::filesystem::temp_directory_path().string());
        path_ = pattern;
    }
    // A destructor must not throw: what cannot be removed stays behind.
    ~TemporaryDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A benchmark program's body: `report` runs with a temporary directory of its
// own; a failure ends it with "`name`: why" on stderr and status 1.
inline int RunWithTemporaryDirectory(const char* name, const std::function<void(const std::filesystem::path&)>& report)
{
    try {
        const TemporaryDirectory directory;
        report(directory.Path());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", name, error.what());
        return 1;
    }
}

}  // namespace torvane::bench
