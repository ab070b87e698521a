#pragma once
// The window rig every test of a panel, the motion panel or a tool window
// stands on: the real window on temporary port-map and settings folders, a
// virtual servo line linked into that port map and opened by the window.
// Modal boxes and dialogs are answered at once and recorded (a dialog of the
// program through its own button, with what it showed); a file dialog is
// answered with `saveAs`, or cancelled when it is empty. What went over the
// line is read back from the line's trace.
#include <QSize>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "WindowTestSupport.h"
#include "servo/LineListener.h"
#include "sim/ServoLine.h"
#include "ui/Language.h"
#include "ui/Torvane15_u.h"
#include "ui/tools/WindowTools.h"

namespace torvane::ui::test {

// What a modal dialog of the program showed.
struct ShownDialog {
    QString title;
    QSize clientSize;
    QStringList texts;  // labels and buttons, in creation order
    bool wasGlobalTitleForm = false;
};

class RigDialogs : public AnsweringDialogs {
public:
    int ExecModal(QDialog& dialog) override;
    bool ExecuteFileDialog(QWidget* owner, FileDialogRequest& request) override;

    // The texts of the boxes shown, in order.
    QStringList BoxTexts() const;

    std::vector<ShownDialog> dialogs;  // dialogs of the program
    QString saveAs;
};

// A servo with the given ID at the given rate index (0 115200, 1 625000,
// 2 1250000), with the given live stretch and speed.
sim::ServoConfig Servo(int id, int rateIndex = 0, int stretch = 40, int speed = 90);
// The same servo in slave mode.
sim::ServoConfig Slave(sim::ServoConfig servo);

struct RigOptions {
    // The servos on the line; with none the window opens no port.
    std::vector<sim::ServoConfig> servos{Servo(1)};
    // Given, the line takes the wire time of every byte and each servo answers
    // this long after the echo; otherwise the servos answer at once.
    std::optional<std::chrono::microseconds> answerDelay{};
    // The line delivers what the host receives as a USB adapter does: in
    // packets held back this long.
    std::chrono::milliseconds adapterLatency{0};
    // The first servo chosen in the ID box, as the motion panel needs.
    bool servoChosen = false;
    // The tool windows attached to the window.
    bool tools = false;
    // What the window (and the tools) speak.
    Language language = Language::Japanese;
};

class WindowRig {
public:
    explicit WindowRig(RigOptions options = {});
    ~WindowRig();

    TForm1& form() { return *form_; }
    tools::WindowTools& tools() { return *tools_; }
    sim::ServoLine& line() { return *line_; }
    RigDialogs& dialogs() { return dialogs_; }
    const Sandbox& sandbox() const { return sandbox_; }

    // The status part of the caption: "ID>READ OK" for "... [ID>READ OK]".
    QString Status() const;
    // Selects servo ID `id` in the ID box (-1: "what number") and a rate index.
    void Select(int id, int rateIndex);
    // A shorter receive time-out for paths that only fail, so that tests
    // proving a failure do not wait out many full seconds.
    void ShortenTimeOut();

    // What the line carried: each frame the servos received with the answer
    // that followed it (empty when none came), in order.
    std::vector<std::pair<sim::Bytes, sim::Bytes>> Exchanges() const;
    // The frames the servos received, in order.
    std::vector<sim::Bytes> FramesIn() const;
    // The targets of the position frames the servos received, in order.
    std::vector<int> SentTargets() const;
    // The positions the servos answered to position frames, in order.
    std::vector<int> AnsweredPositions() const;
    sim::Block ServoBlock() const { return line_->Servo(0).block; }

private:
    Sandbox sandbox_;
    RigDialogs dialogs_;
    std::unique_ptr<sim::ServoLine> line_;
    std::unique_ptr<TForm1> form_;
    std::unique_ptr<tools::WindowTools> tools_;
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

// Position frames are C H L with C = 0x80 | ID.
bool IsPositionFrame(const sim::Bytes& frame);

}  // namespace torvane::ui::test
