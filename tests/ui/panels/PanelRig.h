#pragma once
// A panel rig: the real window on temporary port-map and settings folders,
// a virtual servo line linked into that port map and opened by the window.
// Modal boxes and dialogs are answered at once through the dialog seam and
// recorded, the write-refusal dialog with what it showed. What went over the
// line is read back from the line's trace.
#include <QSize>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <optional>
#include <vector>

#include "servo/LineListener.h"
#include "sim/ServoLine.h"
#include "WindowTestSupport.h"
#include "ui/Dialogs.h"
#include "ui/Torvane15_u.h"

namespace torvane::ui::panels_test {

// What a modal dialog of the program showed.
struct ShownDialog {
    QString title;
    QSize clientSize;
    QStringList texts;  // labels and buttons, in creation order
    bool wasGlobalTitleForm = false;
};

class RecordingDialogs : public TDialogs {
public:
    int MessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags) override;
    void ShowMessage(QWidget* owner, const QString& text) override;
    int ExecModal(QDialog& dialog) override;
    bool ExecuteFileDialog(QWidget* owner, FileDialogRequest& request) override;

    QStringList messages;  // boxes and plain messages
    std::vector<ShownDialog> dialogs;  // dialogs of the program
};

// A servo with the given ID at the given rate index (0 115200, 1 625000, 2 1250000).
sim::ServoConfig Servo(int id, int rateIndex = 0, bool slave = false);

class PanelRig {
public:
    // The servos answer at once; given an `answerDelay`, the line takes the
    // wire time of every byte and the servo answers that long after the echo.
    explicit PanelRig(std::vector<sim::ServoConfig> servos = {Servo(1)},
                      std::optional<std::chrono::microseconds> answerDelay = {});
    ~PanelRig();

    TForm1& form() { return *form_; }
    sim::ServoLine& line() { return *line_; }
    RecordingDialogs& dialogs() { return dialogs_; }

    // The status part of the caption: "ID>READ OK" for "... [ID>READ OK]".
    QString Status() const;
    // Selects servo ID `id` in the ID box (-1: "what number") and a rate index.
    void Select(int id, int rateIndex);
    // A shorter receive time-out for paths that only fail, so that tests
    // proving a failure do not wait out many full seconds.
    void ShortenTimeOut();

    std::vector<sim::Bytes> FramesIn() const;
    sim::Block ServoBlock() const { return line_->Servo(0).block; }

private:
    test::Sandbox sandbox_;
    RecordingDialogs dialogs_;
    std::unique_ptr<sim::ServoLine> line_;
    std::unique_ptr<TForm1> form_;
};

// Calls `look` as each transaction of the window starts, before its frame
// goes out, with what the frame asks ("block read ID 5", "free request ID 5",
// "block write ID 1"): what the window shows then is what the steps before
// it showed.
class FrameWatch final : public servo::LineListener {
public:
    FrameWatch(TForm1& form, std::function<void(const std::string& frame)> look);
    ~FrameWatch() override;
    FrameWatch(const FrameWatch&) = delete;
    FrameWatch& operator=(const FrameWatch&) = delete;

private:
    void TransactionStarted(const servo::TransactionStart& start) override;

    TForm1& form_;
    std::function<void(const std::string&)> look_;
};

// Positions where two blocks differ.
std::vector<int> DifferingPositions(const sim::Block& before, const sim::Block& after);

}  // namespace torvane::ui::panels_test
