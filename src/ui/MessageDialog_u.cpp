/*
 * Turns small message codes into the caption, text and flags of a message box. ShowMessageKind
 * combines the three lookups and returns the box's answer. Codes outside the tables fall back to a
 * plain value instead of indexing past the end.
 */
#include "ui/MessageDialog_u.h"

#include <QCoreApplication>

#include <array>

namespace torvane::ui {
namespace {

// The row is the language, Japanese then English; the column is the kind and must keep the order
// of kIconFlags.
constexpr std::array<std::array<const char*, 4>, 2> kCaptions{{
        {"警告", "情報", "確認", "エラー"},
        {"Warning", "Information", "Question", "Error"},
}};

constexpr std::array<unsigned, 4> kIconFlags{MB_ICONWARNING, MB_ICONINFORMATION, MB_ICONQUESTION, MB_ICONERROR};

constexpr std::array<unsigned, 7> kButtonFlags{MB_ABORTRETRYIGNORE, MB_HELP,  MB_OK,         MB_OKCANCEL,
                                               MB_RETRYCANCEL,      MB_YESNO, MB_YESNOCANCEL};

// Entry 0 is never shown: index 0 stands for the caller's own text.
constexpr std::array<const char*, 2> kPresetMessages{QT_TRANSLATE_NOOP("TForm1", "DATA NAMEの入力"),
                                                     QT_TRANSLATE_NOOP("TForm1", "DATA NAMEの変更ができます")};

}  // namespace

// Icon and button codes use separate bits, so adding them joins them: kind 3 with buttons 2 gives
// MB_ICONERROR + MB_OK. An unknown kind gives no icon, an unknown button code MB_OK.
unsigned MessageKindFlags(std::uint8_t kind, std::uint8_t buttons)
{
    const unsigned icon = kind < kIconFlags.size() ? kIconFlags[kind] : 0;
    const unsigned button = buttons < kButtonFlags.size() ? kButtonFlags[buttons] : MB_OK;
    return icon + button;
}

QString MessageKindCaption(std::uint8_t kind, int language)
{
    if (kind >= kCaptions[0].size() || language < 0 || language >= static_cast<int>(kCaptions.size()))
        return {};
    return QString::fromUtf8(kCaptions[language][kind]);
}

QString MessageKindText(int messageIndex, const QString& text)
{
    if (messageIndex <= 0 || messageIndex >= static_cast<int>(kPresetMessages.size()))
        return text;
    // The context must equal the one in QT_TRANSLATE_NOOP above, or the lookup misses and returns
    // the source text.
    return QCoreApplication::translate("TForm1", kPresetMessages[messageIndex]);
}

int ShowMessageKind(TDialogs& dialogs, QWidget* owner, std::uint8_t kind, std::uint8_t buttons, int messageIndex,
                    int language, const QString& text)
{
    return dialogs.MessageBox(owner, MessageKindText(messageIndex, text), MessageKindCaption(kind, language),
                              MessageKindFlags(kind, buttons));
}

}  // namespace torvane::ui
