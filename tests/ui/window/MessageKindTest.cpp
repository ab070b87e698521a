// A pure unit of the window: the message box tables.
#include <gtest/gtest.h>

#include "ui/MessageDialog_u.h"
#include "WindowTestSupport.h"

namespace torvane::ui {
namespace {

// Each row calls ShowMessageKind with dialogs that record the box instead of showing it. The
// expected flags are the kind's icon plus the button set: {2, 5, 1, 1} gives 0x20 + 4, the caption
// "Question" from language 1, and the text of table entry 1 in place of the caller's. Message
// index 0 keeps the caller's text.
TEST(ShowMessageKind, PicksIconButtonsCaptionAndText)
{
    struct Case {
        std::uint8_t kind, buttons;
        int messageIndex, language;
        unsigned flags;
        const char* caption;
        const char* text;
    };
    const Case cases[] = {
            {3, 2, 0, 0, 0x10, "エラー", "own text"},
            {0, 0, 0, 1, 0x30 + 2, "Warning", "own text"},
            {1, 1, 0, 0, 0x40 + 0x4000, "情報", "own text"},
            {2, 5, 1, 1, 0x20 + 4, "Question", "DATA NAMEの変更ができます"},
            {3, 6, 0, 1, 0x10 + 3, "Error", "own text"},
            {2, 3, 0, 0, 0x20 + 1, "確認", "own text"},
            {0, 4, 0, 0, 0x30 + 5, "警告", "own text"},
            {9, 9, 0, 0, 0, "", "own text"},
            // Outside the tables: the caller's text, no caption, never a stray read.
            {3, 2, 7, 5, 0x10, "", "own text"},
    };
    for (const auto& c : cases) {
        // Fresh dialogs for each row, so the count of boxes below starts from zero.
        test::AnsweringDialogs dialogs;
        dialogs.answer = IDOK;
        EXPECT_EQ(ShowMessageKind(dialogs, nullptr, c.kind, c.buttons, c.messageIndex, c.language,
                                  QStringLiteral("own text")),
                  IDOK);
        // ASSERT leaves the test here, before boxes[0] could read an empty list.
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].flags, c.flags) << int(c.kind) << "/" << int(c.buttons);
        EXPECT_EQ(dialogs.boxes[0].caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(dialogs.boxes[0].text, QString::fromUtf8(c.text));
    }
}

TEST(ShowMessageKind, ReturnsTheClosingButton)
{
    test::AnsweringDialogs dialogs;
    // A different answer from the table test, so a fixed IDOK would be noticed.
    dialogs.answer = IDNO;
    EXPECT_EQ(ShowMessageKind(dialogs, nullptr, 2, 5, 0, 0, QStringLiteral("?")), IDNO);
}

}  // namespace
}  // namespace torvane::ui
