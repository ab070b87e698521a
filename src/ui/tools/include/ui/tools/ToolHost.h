#pragma once
// What the tool windows need of the main window, and all they may touch:
// its transaction gate (the one way onto the line), the rate box's rate, the
// choice of a servo in its ID and rate boxes, its dialog seam and the window
// itself (to open beside it). WindowTools gives the real window's; tests may
// give their own.
// Main thread only. The host outlives every tool window.
class QWidget;

namespace torvane::ui {
class TDialogs;
class TransactionGate;
}  // namespace torvane::ui

namespace torvane::ui::tools {

class ToolHost {
public:
    virtual ~ToolHost() = default;

    virtual TransactionGate& Gate() = 0;
    // The rate box's bit rate: where the line is left after a tool's work.
    virtual int SelectedBitRate() const = 0;
    // Sets the ID and rate boxes to the servo and reads it as choosing an ID does.
    virtual void ChooseServo(int id, int bitRate) = 0;
    virtual TDialogs& Dialogs() = 0;
    virtual QWidget& Window() = 0;
};

}  // namespace torvane::ui::tools
