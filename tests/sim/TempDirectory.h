#pragma once
// A fresh directory per test (so ctest -j can run tests side by side), removed afterwards.
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace torvane::sim::test {

class TempDirectory {
public:
    TempDirectory()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "torvane-sim-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDirectory()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace torvane::sim::test
