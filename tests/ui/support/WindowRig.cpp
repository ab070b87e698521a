/*
 * Builds a real window over a simulated servo line and turns what happened into values a test can
 * compare. The constructor makes the line first, because the window opens its port by name, then
 * the window and the optional tools. It ends by clearing the trace, so a test sees its own traffic
 * alone. Dialogs raised by the window are recorded and answered by the rig's dialog object. The
 * trace readers walk the line's trace from its last clearing and filter it by entry kind.
 */
#include "WindowRig.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>

#include "comm/CommX.h"
#include "servo/Frames.h"
#include "ui/keikoku_u.h"

namespace torvane::ui::test {
namespace {

// Joins two 7-bit halves: bytes 0x3A and 0x4C give 58 * 128 + 76 = 7500. The length is not checked
// here, so callers test IsPositionFrame first.
int PositionOf(const sim::Bytes& frame) { return frame[1] * 128 + frame[2]; }

}  // namespace

int RigDialogs::ExecModal(QDialog& dialog)
{
    // The base call counts the dialog; its Accepted is dropped in favour of the result the clicked
    // button leaves.
    AnsweringDialogs::ExecModal(dialog);
    ShownDialog shown;
    shown.title = dialog.windowTitle();
    shown.clientSize = dialog.size();
    shown.wasGlobalTitleForm = TitleForm == &dialog;
    // Direct children alone are looked at, so a label inside a nested widget is not recorded.
    for (QObject* child : dialog.children()) {
        if (auto* label = qobject_cast<QLabel*>(child))
            shown.texts << label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(child))
            shown.texts << button->text();
    }
    // Stored before the click, so a handler that changes the dialog cannot alter the record.
    dialogs.push_back(shown);
    // Answer with the dialog's own OK button, as a user would.
    for (QObject* child : dialog.children())
        if (auto* button = qobject_cast<QAbstractButton*>(child))
            button->click();
    // With no button among the direct children this is the untouched result, 0 (Rejected) for a
    // new QDialog.
    return dialog.result();
}

bool RigDialogs::ExecuteFileDialog(QWidget*, FileDialogRequest& request)
{
    if (saveAs.isEmpty())
        return false;
    request.fileName = saveAs;
    request.filterIndex = 1;
    return true;
}

QStringList RigDialogs::BoxTexts() const
{
    QStringList texts;
    for (const RecordedBox& box : boxes)
        texts << box.text;
    return texts;
}

sim::ServoConfig Servo(int id, int rateIndex, int stretch, int speed)
{
    // Indexed without a range check, so rateIndex must be 0 to 2; index 2, for example, gives code
    // 0.
    static constexpr int kRateCodes[] = {10, 1, 0};
    sim::ServoConfig config;
    config.id = id;
    config.rateCode = kRateCodes[rateIndex];
    config.position = 7500;
    config.stretch = stretch;
    config.speed = speed;
    return config;
}

sim::ServoConfig Slave(sim::ServoConfig servo)
{
    servo.slave = true;
    return servo;
}

WindowRig::WindowRig(RigOptions options)
{
    // Decided before the servos are moved out below; afterwards the vector no longer tells.
    const bool withPort = !options.servos.empty();
    sim::LineOptions lineOptions;
    lineOptions.portMapDirectory = sandbox_.PortMapDir();
    lineOptions.noWireDelay = !options.answerDelay;
    if (options.answerDelay)
        lineOptions.answerDelay = *options.answerDelay;
    lineOptions.adapterLatency = options.adapterLatency;
    // A line without servos cannot be built; an unopened one stands for none.
    lineOptions.servos = withPort ? std::move(options.servos) : std::vector<sim::ServoConfig>{Servo(1)};
    line_ = std::make_unique<sim::ServoLine>(lineOptions);

    // Set before the window is built, so the window and the tools are created under this language.
    UseLanguage(options.language);
    form_ = sandbox_.MakeWindow({QStringLiteral("Torvane15")}, &dialogs_);
    if (withPort)
        OpenPortByName(*form_, line_->PortName());
    if (options.servoChosen)
        form_->IdNumber->SetItemIndex(1 + line_->Servo(0).id);
    // Without this option tools_ stays null and tools() must not be called.
    if (options.tools)
        tools_ = std::make_unique<tools::WindowTools>(*form_);
    // Drops whatever opening the port and choosing the servo put into the trace.
    line_->ClearTrace();
}

WindowRig::~WindowRig()
{
    // The tools hold on to the window they were built on, so they go first.
    tools_.reset();
    // The window closes its port before the line goes away.
    form_.reset();
}

QString WindowRig::Status() const
{
    const QString caption = form_->Caption();
    const qsizetype open = caption.indexOf(QLatin1Char('['));
    if (open < 0 || !caption.endsWith(QLatin1Char(']')))
        return {};
    // For "Torvane [ID>READ OK]" the bracket is at 8 and the size is 20, so 10 characters from
    // index 9 are returned.
    return caption.mid(open + 1, caption.size() - open - 2);
}

void WindowRig::Select(int id, int rateIndex)
{
    // One entry stands ahead of ID 0: -1 selects item 0 and ID 17 selects item 18.
    form_->IdNumber->SetItemIndex(id + 1);
    form_->CommRate->SetItemIndex(rateIndex);
}

void WindowRig::ShortenTimeOut() { form_->CommX1->SetTimeOutReceive(250); }

std::vector<std::pair<sim::Bytes, sim::Bytes>> WindowRig::Exchanges() const
{
    // Each frame opens a pair with an empty answer, and an answer fills the newest pair. A second
    // answer to the same frame replaces the first, and an answer ahead of any frame is dropped.
    std::vector<std::pair<sim::Bytes, sim::Bytes>> exchanges;
    for (const sim::TraceEntry& entry : line_->Trace()) {
        if (entry.kind == sim::TraceKind::FrameIn)
            exchanges.push_back({entry.bytes, {}});
        else if (entry.kind == sim::TraceKind::AnswerOut && !exchanges.empty())
            exchanges.back().second = entry.bytes;
    }
    return exchanges;
}

std::vector<sim::Bytes> WindowRig::FramesIn() const
{
    std::vector<sim::Bytes> frames;
    for (const sim::TraceEntry& entry : line_->Trace())
        if (entry.kind == sim::TraceKind::FrameIn)
            frames.push_back(entry.bytes);
    return frames;
}

std::vector<int> WindowRig::SentTargets() const
{
    std::vector<int> targets;
    for (const sim::TraceEntry& entry : line_->Trace())
        if (entry.kind == sim::TraceKind::FrameIn && IsPositionFrame(entry.bytes))
            targets.push_back(PositionOf(entry.bytes));
    return targets;
}

std::vector<int> WindowRig::AnsweredPositions() const
{
    // Unanswered frames leave no gap here, so entry i need not belong to entry i of SentTargets.
    std::vector<int> positions;
    for (const sim::TraceEntry& entry : line_->Trace())
        if (entry.kind == sim::TraceKind::AnswerOut && IsPositionFrame(entry.bytes))
            positions.push_back(PositionOf(entry.bytes));
    return positions;
}

FrameWatch::FrameWatch(TForm1& form, std::function<void(const std::string&)> look) : form_(form), look_(std::move(look))
{
    // The gate keeps a reference to this object until the destructor removes it, so the window
    // must outlive the watch.
    form_.Gate().AddListener(*this);
}

FrameWatch::~FrameWatch() { form_.Gate().RemoveListener(*this); }

void FrameWatch::TransactionStarted(const servo::TransactionStart& start) { look_(servo::DescribeFrame(start.frame)); }

std::vector<int> DifferingPositions(const sim::Block& before, const sim::Block& after)
{
    std::vector<int> positions;
    // The length comes from `before`, so `after` must be at least as long.
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i])
            positions.push_back(static_cast<int>(i));
    return positions;
}

// The mask keeps the top three bits: 0x83 gives 0x80 and passes, 0xA3 gives 0xA0 and fails. The
// size test comes first, so an empty frame is never indexed.
bool IsPositionFrame(const sim::Bytes& frame) { return frame.size() == 3 && (frame[0] & 0xE0) == 0x80; }

}  // namespace torvane::ui::test
