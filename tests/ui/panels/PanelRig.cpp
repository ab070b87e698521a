/*
 * Runs the real window against a virtual servo line and keeps what a test wants to inspect. The
 * constructor starts the line, builds the window with the recording dialogs and opens the line's
 * port in it; the test then picks a servo and rate and runs handlers. Results come back by three
 * ways: the caption's status, the line's trace and block, and the recorded dialogs. A frame watch
 * hooks the window's gate to look at the window as a transaction starts.
 */
#include "PanelRig.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>

#include "comm/CommX.h"
#include "servo/Frames.h"
#include "ui/keikoku_u.h"

namespace torvane::ui::panels_test {

int RecordingDialogs::MessageBox(QWidget*, const QString& text, const QString&, unsigned)
{
    messages << text;
    return 1;
}

void RecordingDialogs::ShowMessage(QWidget*, const QString& text) { messages << text; }

int RecordingDialogs::ExecModal(QDialog& dialog)
{
    ShownDialog shown;
    shown.title = dialog.windowTitle();
    shown.clientSize = dialog.size();
    shown.wasGlobalTitleForm = TitleForm == &dialog;
    for (QObject* child : dialog.children()) {
        if (auto* label = qobject_cast<QLabel*>(child))
            shown.texts << label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(child))
            shown.texts << button->text();
    }
    // Recorded before the clicks, so the entry holds the dialog as it was handed over, whatever
    // its button handlers change.
    dialogs.push_back(shown);
    // Answer with the dialog's own OK button, as a user would.
    for (QObject* child : dialog.children())
        if (auto* button = qobject_cast<QAbstractButton*>(child))
            button->click();
    // The dialog never enters its own event loop; the result is whatever the clicked buttons'
    // handlers set.
    return dialog.result();
}

bool RecordingDialogs::ExecuteFileDialog(QWidget*, FileDialogRequest&) { return false; }

sim::ServoConfig Servo(int id, int rateIndex, bool slave)
{
    // Indexed by rateIndex without a check, so it must be 0 to 2: index 2 gives code 0.
    static constexpr int kRateCodes[] = {10, 1, 0};
    sim::ServoConfig config;
    config.id = id;
    config.rateCode = kRateCodes[rateIndex];
    config.slave = slave;
    config.position = 7500;
    config.stretch = 40;
    config.speed = 90;
    return config;
}

PanelRig::PanelRig(std::vector<sim::ServoConfig> servos, std::optional<std::chrono::microseconds> answerDelay)
{
    sim::LineOptions lineOptions;
    lineOptions.portMapDirectory = sandbox_.PortMapDir();
    // An empty delay turns wire timing off; a delay of zero still keeps it on.
    lineOptions.noWireDelay = !answerDelay;
    if (answerDelay)
        lineOptions.answerDelay = *answerDelay;
    lineOptions.servos = std::move(servos);
    line_ = std::make_unique<sim::ServoLine>(lineOptions);

    form_ = sandbox_.MakeWindow({QStringLiteral("Torvane15")}, &dialogs_);
    test::OpenPortByName(*form_, line_->PortName());
    // Drops what opening the port traced, so FramesIn() starts with the test's own frames.
    line_->ClearTrace();
}

PanelRig::~PanelRig()
{
    // The window closes its port before the line goes away.
    form_.reset();
}

QString PanelRig::Status() const
{
    const QString caption = form_->Caption();
    const qsizetype open = caption.indexOf(QLatin1Char('['));
    if (open < 0 || !caption.endsWith(QLatin1Char(']')))
        return {};
    // Cuts both brackets: for "T [OK]", open is 2 and the size 6, so two characters from 3 remain.
    return caption.mid(open + 1, caption.size() - open - 2);
}

void PanelRig::Select(int id, int rateIndex)
{
    // Item 0 is the "what number" entry, so ID 1 sits at item 2.
    form_->IdNumber->SetItemIndex(id + 1);
    form_->CommRate->SetItemIndex(rateIndex);
}

void PanelRig::ShortenTimeOut() { form_->CommX1->SetTimeOutReceive(250); }

std::vector<sim::Bytes> PanelRig::FramesIn() const
{
    std::vector<sim::Bytes> frames;
    for (const sim::TraceEntry& entry : line_->Trace())
        if (entry.kind == sim::TraceKind::FrameIn)
            frames.push_back(entry.bytes);
    return frames;
}

FrameWatch::FrameWatch(TForm1& form, std::function<void(const std::string&)> look) : form_(form), look_(std::move(look))
{
    form_.Gate().AddListener(*this);
}

FrameWatch::~FrameWatch() { form_.Gate().RemoveListener(*this); }

void FrameWatch::TransactionStarted(const servo::TransactionStart& start) { look_(servo::DescribeFrame(start.frame)); }

std::vector<int> DifferingPositions(const sim::Block& before, const sim::Block& after)
{
    std::vector<int> positions;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i])
            positions.push_back(static_cast<int>(i));
    return positions;
}

}  // namespace torvane::ui::panels_test
