#pragma once
// The refused motion files of the motion file tests (by servo IDs and by
// joint names): each case a file, or the "frames" member of an otherwise
// good one, and the refusal it must give.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace torvane::motion::test {

struct BadFile {
    const char* what;
    std::string text;  // the "frames" member's text, or with `whole` the file's
    const char* message;  // the refusal, or the part of it the test checks
    bool whole = false;
};

// The case's file: its text, or `head` (the file up to "frames": ) with the
// frames given.
inline std::string FileWith(const BadFile& bad, const std::string& head)
{
    return bad.whole ? bad.text : head + bad.text + "}";
}

// The case's name in the test's name: its words joined by "_".
inline std::string CaseName(const ::testing::TestParamInfo<BadFile>& info)
{
    std::string name = info.param.what;
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

}  // namespace torvane::motion::test
