#pragma once
// WindowTools: the main window's three tool windows and the buttons that
// open them. Attached to a window, it puts three small flat buttons into the
// free space of the button bar (between READ and Open, at the bar's top,
// taking no focus and moving no control of the window) and the shortcuts
// Ctrl+F (scan), Ctrl+P (plot) and Ctrl+M (monitor). Each opens its tool
// window beside the main window, non-modal; asking again brings it to the
// front.
//
// The transaction log and the position feed listen on the window's gate from
// the moment this is made, so the monitor and the plot show what happened
// before they were opened.
// Threads: main thread only.
// Ownership: borrows the window, which must outlive this; owns the log, the
// feed, the tool windows (deleted with it) and the buttons and shortcuts it
// added.
#include <QPointer>

#include <memory>
#include <vector>

#include "ui/controls/Buttons.h"
#include "ui/tools/LineScanWindow.h"
#include "ui/tools/PositionFeed.h"
#include "ui/tools/PositionPlotWindow.h"
#include "ui/tools/ToolHost.h"
#include "ui/tools/TransactionLog.h"
#include "ui/tools/TransactionMonitorWindow.h"

class QShortcut;

namespace torvane::ui {
class TForm1;
}

namespace torvane::ui::tools {

class WindowTools {
public:
    explicit WindowTools(TForm1& form);
    ~WindowTools();
    WindowTools(const WindowTools&) = delete;
    WindowTools& operator=(const WindowTools&) = delete;

    controls::TSpeedButton& ScanButton() { return *scanButton_; }
    controls::TSpeedButton& PlotButton() { return *plotButton_; }
    controls::TSpeedButton& MonitorButton() { return *monitorButton_; }

    // Open (creating on first use) and bring to the front.
    LineScanWindow& OpenScan();
    PositionPlotWindow& OpenPlot();
    TransactionMonitorWindow& OpenMonitor();

    // The windows once opened, else null.
    LineScanWindow* Scan() const { return scan_; }
    PositionPlotWindow* Plot() const { return plot_; }
    TransactionMonitorWindow* Monitor() const { return monitor_; }

    TransactionLog& Log() { return *log_; }
    PositionFeed& Feed() { return feed_; }

private:
    template <class Window, class Make>
    Window& Open(QPointer<Window>& window, int slot, Make make);

    TForm1& form_;
    std::unique_ptr<ToolHost> host_;
    std::unique_ptr<TransactionLog> log_;
    PositionFeed feed_;
    QPointer<controls::TSpeedButton> scanButton_;
    QPointer<controls::TSpeedButton> plotButton_;
    QPointer<controls::TSpeedButton> monitorButton_;
    std::vector<QPointer<QShortcut>> shortcuts_;
    QPointer<LineScanWindow> scan_;
    QPointer<PositionPlotWindow> plot_;
    QPointer<TransactionMonitorWindow> monitor_;
};

}  // namespace torvane::ui::tools
