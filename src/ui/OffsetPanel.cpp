// The neutral offset: stepping with the arrow buttons and typing a value. Each
// change reads the servo's block, puts the offset at its two positions and
// writes the block back; nothing else in the block changes. A block that fails
// the write guard is not written, with the same refusal as PROGRAM.
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <thread>

#include "files/IntegerText.h"
#include "protocol/ParameterBlock.h"
#include "ui/Torvane15_u.h"

namespace torvane::ui {
namespace {

constexpr int kLowestOffset = 190;
constexpr int kHighestOffset = 250;
constexpr char kEnter = 13;
constexpr std::chrono::milliseconds kFailurePause{200};
// Bounds the dropping of held input, should events keep coming.
constexpr int kDropTime = 100;

// Keeps a widget from hearing that it loses or gets the focus while it lives.
class QuietFocus : public QObject {
public:
    explicit QuietFocus(QWidget* widget) : widget_(widget)
    {
        if (widget_)
            widget_->installEventFilter(this);
    }
    ~QuietFocus() override
    {
        if (widget_)
            widget_->removeEventFilter(this);
    }
    QuietFocus(const QuietFocus&) = delete;
    QuietFocus& operator=(const QuietFocus&) = delete;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        return type == QEvent::FocusAboutToChange || type == QEvent::FocusOut || type == QEvent::FocusIn;
    }

private:
    QPointer<QWidget> widget_;
};

// Keeps the whole window from taking clicks and keys for its lifetime, and
// gives it back on every way out, an exception included.
//  - Qt takes the focus from a control inside a window that gets disabled;
//    it is put back afterwards, and the control is told neither time, so no
//    edit runs its exit or enter handler: a half-typed value stays as typed
//    for the user to finish, not applied or thrown away behind their back.
//  - Clicks and keys that came meanwhile were held back by the transactions'
//    waits. They are let through while the window is still disabled, which
//    drops them: a click made during the step is not run after it.
class DisabledWindow {
public:
    explicit DisabledWindow(QWidget& window) : window_(window), focus_(window.focusWidget())
    {
        const QuietFocus quiet(focus_);
        window_.setEnabled(false);
    }
    ~DisabledWindow()
    {
        DropHeldInput();
        const QuietFocus quiet(focus_);
        window_.setEnabled(true);
        if (focus_)
            focus_->setFocus(Qt::OtherFocusReason);
    }
    DisabledWindow(const DisabledWindow&) = delete;
    DisabledWindow& operator=(const DisabledWindow&) = delete;

private:
    // Lets the held clicks and keys through to the disabled window, which
    // drops them. Timers wait meanwhile: a follow tick's transaction would
    // hold input back again, and so would keep it for after the step.
    static void DropHeldInput() { QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers, kDropTime); }

    QWidget& window_;
    QPointer<QWidget> focus_;
};

// The block with `offset` at its two positions; empty when `block` is not a
// parameter block.
std::string WithOffset(const std::string& block, int offset)
{
    auto parsed = protocol::ParameterBlock::FromBytes(block);
    if (!parsed)
        return {};
    protocol::SetOffset(*parsed, offset);
    return parsed->ToBytes();
}

}  // namespace

void TForm1::OFFSET_BTNClick(TObject* Sender)
{
    if (!RequireServoId())
        return;
    ApplyBitRate(CommRate->ItemIndex());
    DisabledWindow disabled(*this);
    const auto fail = [this] {
        std::this_thread::sleep_for(kFailurePause);
        SetStatus(QStringLiteral("OFFSET>WRITE NG"));
    };

    std::string block;
    if (!ReadParameterBlock(block)) {
        fail();
        return;
    }
    // A garbled block is refused as PROGRAM refuses it, before the offset steps.
    if (!IsBlockWritable(block)) {
        ShowWriteRefusal();
        SetStatus(QStringLiteral("OFFSET>WRITE NG"));
        return;
    }
    int& offset = OFFSET_E->Tag;
    if (Sender == OFFSET_INC) {
        if (offset < kHighestOffset)
            ++offset;
    } else if (offset > kLowestOffset) {
        --offset;
    }
    OFFSET_E->SetText(QString::number(offset));
    block = WithOffset(block, offset);
    if (!WriteParameterBlock(block)) {
        fail();
        return;
    }
    SetStatus(QStringLiteral("OFFSET>WRITE OK"));
}

void TForm1::OFFSET_EKeyPress(TObject* Sender, char& Key)
{
    static_cast<void>(Sender);
    if (!RequireServoId())
        return;
    ApplyBitRate(CommRate->ItemIndex());
    if (Key != kEnter)
        return;

    const int typed = files::ParseIntegerText(OFFSET_E->Text().toStdString(), OFFSET_E->Tag);
    const int offset = std::clamp(typed, kLowestOffset, kHighestOffset);
    std::string block;
    if (!ReadParameterBlock(block)) {
        SetStatus(QStringLiteral("NG"));
        return;
    }
    if (!IsBlockWritable(block)) {
        ShowWriteRefusal();
        SetStatus(QStringLiteral("NG"));
        return;
    }
    block = WithOffset(block, offset);
    if (!WriteParameterBlock(block)) {
        SetStatus(QStringLiteral("NG"));
        return;
    }
    OFFSET_E->Tag = offset;
    OFFSET_E->SetText(QString::number(offset));
    SetStatus(QStringLiteral("OK"));
}

void TForm1::OFFSET_EExit(TObject* Sender)
{
    static_cast<void>(Sender);
    OFFSET_E->SetText(QString::number(OFFSET_E->Tag));
}

}  // namespace torvane::ui
