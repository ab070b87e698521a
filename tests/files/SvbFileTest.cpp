/*
 * Checks the path WithSvbExtension makes of a typed one: the file name's extension gives way to
 * .SVB, a missing one is added, and .svb in any case stays.
 */
#include "files/SvbFile.h"

#include <gtest/gtest.h>

#include <utility>

namespace torvane::files {
namespace {

TEST(SvbFile, SvbExtensionRule)
{
    // Dots in folder names do not count: /d.svb/a has no extension and becomes /d.svb/a.SVB.
    const std::pair<const char*, const char*> cases[] = {
            {"a.txt", "a.SVB"},
            {"a", "a.SVB"},
            {"a.b.svb", "a.b.svb"},
            {"a.", "a.SVB"},
            {"a.SVB", "a.SVB"},
            {"/home/u/dir.x/a", "/home/u/dir.x/a.SVB"},
            {"/home/u/dir.x/a.b", "/home/u/dir.x/a.SVB"},
            // Another case of .SVB is kept: it names another file here.
            {"robot.svb", "robot.svb"},
            {"a.Svb", "a.Svb"},
            {"a.sVB", "a.sVB"},
            {"a.svbx", "a.SVB"},
            {"/d.svb/a", "/d.svb/a.SVB"},
    };
    for (const auto& [typed, saved] : cases) {
        EXPECT_EQ(WithSvbExtension(typed), saved) << typed;
    }
}

}  // namespace
}  // namespace torvane::files
