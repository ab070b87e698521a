/*
 * Adds three tool buttons and their shortcuts to the main form and opens one window for each tool.
 * WindowTools owns the transaction log and the position feed and keeps both registered with the
 * form's gate for its whole life, so data gathers even while no tool window is open. Open creates
 * a window when it is first wanted and afterwards brings the same one forward. The windows borrow
 * the log, feed and host, which is why the destructor removes them first.
 */
#include "ui/tools/WindowTools.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QShortcut>

#include "ToolGlyphs.h"
#include "ui/Torvane15_u.h"

namespace torvane::ui::tools {
namespace {

// The free space of the button bar: READ ends at 72, Open begins at 142.
constexpr int kButtonTop = 169;
constexpr int kButtonWidth = 22;
constexpr int kButtonHeight = 20;
constexpr int kFirstButtonLeft = 73;
// One pixel separates the buttons: they start at 73, 96 and 119, and the last ends at 141, just
// before Open. A fourth would not fit.
constexpr int kButtonStep = 23;
// Tool windows open to the right of the main window, each a little lower.
constexpr int kWindowGap = 8;
constexpr int kWindowStep = 28;

// Passes each request on to the form, so a tool window can work with the ToolHost interface alone.
// It borrows the form and must not outlive it.
class FormHost final : public ToolHost {
public:
    explicit FormHost(TForm1& form) : form_(form) {}

    TransactionGate& Gate() override { return form_.Gate(); }
    int SelectedBitRate() const override { return form_.SelectedBitRate(); }
    void ChooseServo(int id, int bitRate) override { form_.ChooseServo(id, bitRate); }
    TDialogs& Dialogs() override { return form_.Dialogs(); }
    QWidget& Window() override { return form_; }

private:
    TForm1& form_;
};

controls::TSpeedButton* ToolButton(TForm1& form, int slot, const char* name, ToolGlyph glyph, const QString& tip)
{
    auto* button = new controls::TSpeedButton(QString(), form.Panel1);
    button->setObjectName(QString::fromLatin1(name));
    // Slots count from 0 at the left.
    button->setGeometry(kFirstButtonLeft + slot * kButtonStep, kButtonTop, kButtonWidth, kButtonHeight);
    const QPixmap picture = DrawToolGlyph(glyph);
    button->setIcon(QIcon(picture));
    button->setIconSize(picture.size());
    button->setToolTip(tip);
    // A child added to a parent that is already visible stays hidden until it is shown.
    button->show();
    return button;
}

}  // namespace

WindowTools::WindowTools(TForm1& form)
    : form_(form), host_(std::make_unique<FormHost>(form)), log_(std::make_unique<TransactionLog>())
{
    form_.Gate().AddListener(*log_);
    form_.Gate().AddListener(feed_);

    scanButton_ = ToolButton(form_, 0, "ScanBtn", ToolGlyph::Scan,
                             QCoreApplication::translate("WindowTools", "Scan the line"));
    plotButton_ = ToolButton(form_, 1, "PlotBtn", ToolGlyph::Plot,
                             QCoreApplication::translate("WindowTools", "Position plot"));
    monitorButton_ = ToolButton(form_, 2, "MonitorBtn", ToolGlyph::Monitor,
                                QCoreApplication::translate("WindowTools", "Transaction monitor"));
    scanButton_->OnClick = [this](controls::TObject*) { OpenScan(); };
    plotButton_->OnClick = [this](controls::TObject*) { OpenPlot(); };
    monitorButton_->OnClick = [this](controls::TObject*) { OpenMonitor(); };

    const auto addShortcut = [this](QKeyCombination keys, auto open) {
        // The form is the parent and may delete the shortcut first; the guarded pointer kept in
        // shortcuts_ then turns null.
        auto* shortcut = new QShortcut(QKeySequence(keys), &form_);
        QObject::connect(shortcut, &QShortcut::activated, &form_, [this, open] { (this->*open)(); });
        shortcuts_.emplace_back(shortcut);
    };
    addShortcut(Qt::CTRL | Qt::Key_F, &WindowTools::OpenScan);
    addShortcut(Qt::CTRL | Qt::Key_P, &WindowTools::OpenPlot);
    addShortcut(Qt::CTRL | Qt::Key_M, &WindowTools::OpenMonitor);
}

WindowTools::~WindowTools()
{
    // The windows go while the log, feed and host they refer to still exist. One that the form has
    // already deleted reads as null, and deleting null does nothing.
    delete scan_;
    delete plot_;
    delete monitor_;
    // The shortcuts and buttons call back into this object, so they must not survive it.
    for (const QPointer<QShortcut>& shortcut : shortcuts_)
        delete shortcut;
    delete scanButton_;
    delete plotButton_;
    delete monitorButton_;
    // The gate must let go of both listeners before the members are destroyed, or it would call
    // into dead objects.
    form_.Gate().RemoveListener(feed_);
    form_.Gate().RemoveListener(*log_);
}

template <class Window, class Make>
Window& WindowTools::Open(QPointer<Window>& window, int slot, Make make)
{
    // The pointer is null before the first opening and after the window has been deleted. The
    // place is set only on creation, so a window the user has moved stays there.
    if (!window) {
        window = make();
        const QRect main = form_.frameGeometry();
        // Slot 2 opens 8 pixels right of the main window's frame and 56 below its top.
        window->move(main.right() + kWindowGap, main.top() + slot * kWindowStep);
    }
    // show() alone would leave a minimized window minimized.
    if (window->isMinimized())
        window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
    return *window;
}

// The windows are the main window's children (deleted with it at the latest).
LineScanWindow& WindowTools::OpenScan()
{
    return Open(scan_, 0, [this] { return new LineScanWindow(*host_, &form_); });
}

PositionPlotWindow& WindowTools::OpenPlot()
{
    // Each opening of the plot reads the same feed, so a new window starts with the samples
    // already gathered.
    return Open(plot_, 1, [this] { return new PositionPlotWindow(feed_, form_.Dialogs(), &form_); });
}

TransactionMonitorWindow& WindowTools::OpenMonitor()
{
    return Open(monitor_, 2, [this] { return new TransactionMonitorWindow(*log_, form_.Dialogs(), &form_); });
}

}  // namespace torvane::ui::tools
