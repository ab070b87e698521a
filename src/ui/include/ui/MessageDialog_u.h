#pragma once
// ShowMessageKind: a modal message box chosen by kind (icon and caption),
// button set, preset message and language, returning the identifier of the
// button that closed it. The tables are fixed at build time.
//
// Thread rules: main thread only. The box is shown through the dialog seam.
#include <QString>

#include <cstdint>

#include "ui/Dialogs.h"

namespace torvane::ui {

// Style flags of the platform message box.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_HELP = 0x4000;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_BUTTONMASK = 0xF;
inline constexpr unsigned MB_ICONMASK = 0xF0;

// Identifiers of the button that closed a box.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// kind 0..3: warning, information, question, error (others: no icon, empty
// caption); buttons 0..6 select the button set (others: OK only); message
// index 0 shows `text`, 1 the preset message; language 0 Japanese, 1 English.
int ShowMessageKind(TDialogs& dialogs, QWidget* owner, std::uint8_t kind, std::uint8_t buttons, int messageIndex,
                    int language, const QString& text);

// The parts ShowMessageKind puts together, for checking them without a box.
unsigned MessageKindFlags(std::uint8_t kind, std::uint8_t buttons);
QString MessageKindCaption(std::uint8_t kind, int language);
QString MessageKindText(int messageIndex, const QString& text);

}  // namespace torvane::ui
