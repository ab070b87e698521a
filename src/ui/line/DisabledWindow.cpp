#include "ui/line/DisabledWindow.h"

#include <QCoreApplication>
#include <QEvent>

namespace torvane::ui {
namespace {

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

// Lets the held clicks and keys through to the disabled window, which drops
// them. Timers wait meanwhile: a follow tick's transaction would hold input
// back again, and so would keep it for afterwards.
void DropHeldInput()
{
    QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers, static_cast<int>(DisabledWindow::kDropTime.count()));
}

}  // namespace

DisabledWindow::DisabledWindow(QWidget& window) : window_(window), focus_(window.focusWidget())
{
    const QuietFocus quiet(focus_);
    window_.setEnabled(false);
}

DisabledWindow::~DisabledWindow()
{
    DropHeldInput();
    const QuietFocus quiet(focus_);
    window_.setEnabled(true);
    if (focus_)
        focus_->setFocus(Qt::OtherFocusReason);
}

}  // namespace torvane::ui
