#include "MotionRig.h"

#include <QDialog>

#include <stdexcept>

namespace torvane::ui::test {

int AnsweringDialogs::MessageBox(QWidget*, const QString& text, const QString&, unsigned)
{
    shown << text;
    return 1;
}

void AnsweringDialogs::ShowMessage(QWidget*, const QString& text)
{
    shown << text;
}

int AnsweringDialogs::ExecModal(QDialog&)
{
    return QDialog::Accepted;
}

bool AnsweringDialogs::ExecuteFileDialog(QWidget*, FileDialogRequest&)
{
    return false;
}

MotionRig::MotionRig(RigOptions options)
{
    if (!root_.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    const std::filesystem::path root(root_.path().toStdString());

    sim::LineOptions lineOptions;
    lineOptions.portMapDirectory = root / "ports";
    lineOptions.noWireDelay = !options.wireDelay;
    lineOptions.answerDelay = options.answerDelay;
    line_ = std::make_unique<sim::ServoLine>(lineOptions);

    std::filesystem::create_directories(root / "settings");
    TForm1Options windowOptions;
    windowOptions.portMapDirectory = root / "ports";
    windowOptions.settingsDirectory = root / "settings";
    windowOptions.arguments = QStringList{QStringLiteral("Torvane15")};
    windowOptions.dialogs = &dialogs_;
    form_ = std::make_unique<TForm1>(windowOptions);

    TForm1& f = *form_;
    f.CommPort->SetItemIndex(f.CommPort->findText(QString::fromStdString(line_->PortName())));
    f.CommPortCloseUp(f.CommPort);
    if (!f.Caption().endsWith(QStringLiteral(" OK]")))
        throw std::runtime_error("the window did not open the virtual servo's port: " + f.Caption().toStdString());
    f.IdNumber->SetItemIndex(1 + line_->Servo(0).id);
    line_->ClearTrace();
}

MotionRig::~MotionRig()
{
    // The window closes its port before the line goes away.
    form_.reset();
}

bool IsPositionFrame(const sim::Bytes& frame)
{
    return frame.size() == 3 && (frame[0] & 0xE0) == 0x80;
}

std::vector<int> MotionRig::SentTargets() const
{
    std::vector<int> targets;
    for (const sim::TraceEntry& entry : line_->Trace())
        if (entry.kind == sim::TraceKind::FrameIn && IsPositionFrame(entry.bytes))
            targets.push_back(entry.bytes[1] * 128 + entry.bytes[2]);
    return targets;
}

std::vector<int> MotionRig::AnsweredPositions() const
{
    std::vector<int> positions;
    for (const sim::TraceEntry& entry : line_->Trace())
        if (entry.kind == sim::TraceKind::AnswerOut && IsPositionFrame(entry.bytes))
            positions.push_back(entry.bytes[1] * 128 + entry.bytes[2]);
    return positions;
}

std::size_t MotionRig::FramesReceived() const
{
    std::size_t count = 0;
    for (const sim::TraceEntry& entry : line_->Trace())
        count += entry.kind == sim::TraceKind::FrameIn;
    return count;
}

}  // namespace torvane::ui::test
