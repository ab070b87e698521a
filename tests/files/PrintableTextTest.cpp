/*
 * Checks how foreign text is made fit to show: Printable escapes control characters and malformed
 * UTF-8, and Excerpt shortens long text and notes the cut.
 */
#include "files/PrintableText.h"

#include <gtest/gtest.h>

#include <string>

namespace torvane::files {
namespace {

using namespace std::string_literals;

TEST(PrintableText, ControlsAndBytesThatAreNoUtf8AreEscaped)
{
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
            {"torvane-sim", "torvane-sim"},
            {"busy — held by 日本語 (pid 7)", "busy — held by 日本語 (pid 7)"},
            {"\x1b]0;pwned\a\x1b[2J", "\\x1b]0;pwned\\x07\\x1b[2J"},
            {"a\0b\tc\nd\re\x7f"s, "a\\x00b\\x09c\\x0ad\\x0de\\x7f"},
            {"\xc2\x9b"
             "31m",
             "\\u009b31m"},  // C1 control sequence introducer
            {"\xff\xfe", "\\xff\\xfe"},
            {"\xc0\xaf", "\\xc0\\xaf"},  // an overlong "/"
            {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
            {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // beyond U+10FFFF
            {"cut \xe6\x97", "cut \\xe6\\x97"},
            {"\xf0\x9f\x94\xa7 C:\\dir", "\xf0\x9f\x94\xa7 C:\\dir"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Printable(c.text), c.shown) << c.shown;
    }
}

TEST(PrintableText, AnExcerptCutsALongTextBetweenCharactersAndSaysWhere)
{
    // The limit counts bytes, not characters, and the note gives the length really kept, which may
    // be below the limit.
    const struct {
        std::string text;
        std::size_t most;
        std::string excerpt;
    } cases[] = {
            {"kneel", 5, "kneel"},
            {std::string(40000, '['), 8, "[[[[[[[[... (cut at 8 of 40000 bytes)"},
            // "日" is 3 bytes: a cut at 4 would leave half of "本".
            {"日本語", 4, "日... (cut at 3 of 9 bytes)"},
            {"knees", 4, "knee... (cut at 4 of 5 bytes)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Excerpt(c.text, c.most), c.excerpt) << c.excerpt;
    }
}

}  // namespace
}  // namespace torvane::files
