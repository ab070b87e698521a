#pragma once
// The event vocabulary of the window's controls, shaped after the form
// designer's: every handler gets its sender first, key handlers a key code by
// reference, scroll handlers a scroll code and a position by reference.
//
// Exceptions: an event that Qt delivers (a click, a key, a timer tick) runs its
// handler through RunGuarded, which catches every exception and hands its
// message to the reporter, so Qt never sees one and the window stays usable.
// An event fired by a change made from code (a slider position, a check box
// state) calls its handler directly, so an exception travels back to the code
// that made the change, as it would in any ordinary call.
//
// Thread rules: main (GUI) thread only.
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

namespace torvane::ui::controls {

using TObject = QObject;
using Word = std::uint16_t;
using TShiftState = Qt::KeyboardModifiers;

// Enter as key handlers see it: both its virtual key code and the character it types.
inline constexpr Word kEnterKey = 13;
inline constexpr char kEnterCharacter = static_cast<char>(kEnterKey);

// The scroll request codes of the platform the program was designed on.
enum TScrollCode {
    scLineUp = 0,
    scLineDown = 1,
    scPageUp = 2,
    scPageDown = 3,
    scPosition = 4,
    scTrack = 5,
    scTop = 6,
    scBottom = 7,
    scEndScroll = 8,
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TKeyEvent = std::function<void(TObject* Sender, Word& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;
using TScrollEvent = std::function<void(TObject* Sender, TScrollCode ScrollCode, int& ScrollPos)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

// Receives the message of an exception that left a handler.
using ExceptionReporter = std::function<void(const QString& message)>;

// Installs the reporter (an empty one restores the default, which logs a warning).
void SetExceptionReporter(ExceptionReporter reporter);

// Runs `body`; any exception is caught and its message reported. Returns false
// when an exception was caught.
bool RunGuarded(const std::function<void()>& body);

// Fires a notify event from a Qt delivery: guarded, and only when bound.
void FireGuarded(const TNotifyEvent& event, TObject* sender);

}  // namespace torvane::ui::controls
