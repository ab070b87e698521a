#pragma once
// The line scan: every ID (0..31) at every chosen rate, one probe after
// another through the window's transaction gate, with the servos found in a
// table (ID, bit rate, and the stretch and speed read on the way). Double-
// clicking a row chooses that servo in the main window and reads it. Two
// servos that share an ID at different rates are marked (their rows shaded,
// with a tooltip, and named in the closing status): a command without a rate
// cannot tell which one it means, and one moved to the other's rate would
// merge with it for good.
//
// Each probe is one gate operation running the shared scan (LineScan.h) for
// one ID at one rate, and the event loop runs between probes: input made
// during a probe is held back and replayed after it (a click on the main
// window runs its own transaction between two probes), and Cancel stops the
// scan after the probe under way. Every probe leaves the port at the rate
// box's rate, so between probes, after the scan and after a cancel the line
// is where the window's own work expects it.
//
// Time-outs: a probe waits as the fast style does (its echo, then the
// answer's wire time plus the adapter's latency learnt from the echoes),
// instead of the window's 1000 ms receive time-out, with which a missing
// servo would cost a second and a whole scan a minute and a half. The rest
// of the window keeps its own rules: the gate restores them.
// Threads: main thread only. Borrows the host, which outlives it.
#include <QCoreApplication>
#include <QWidget>

#include <chrono>
#include <cstddef>
#include <vector>

#include "servo/session/LineScan.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace torvane::ui::tools {

class ToolHost;

class LineScanWindow final : public QWidget {
    Q_DECLARE_TR_FUNCTIONS(LineScanWindow)

public:
    LineScanWindow(ToolHost& host, QWidget* parent);

    QPushButton& ScanButton() { return *scan_; }
    QPushButton& CancelButton() { return *cancel_; }
    QProgressBar& Progress() { return *progress_; }
    QTableWidget& Table() { return *table_; }
    QLabel& StatusLabel() { return *status_; }
    const std::vector<session::FoundServo>& Found() const { return found_; }
    bool Scanning() const { return scanning_; }

    void StartScan();
    void CancelScan();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    struct Probe {
        int id;
        int bitRate;
    };

    void ScheduleNextProbe(std::chrono::milliseconds delay);
    void RunNextProbe();
    void AddRow(const session::FoundServo& servo);
    void MarkSharedIds();
    QString SharedIdsText() const;
    void Finish(const QString& status);
    void ChooseRow(int row);

    ToolHost& host_;
    std::vector<QCheckBox*> rates_;
    QPushButton* scan_;
    QPushButton* cancel_;
    QProgressBar* progress_;
    QLabel* status_;
    QTableWidget* table_;

    std::vector<Probe> probes_;
    std::size_t next_ = 0;
    std::vector<session::FoundServo> found_;
    bool scanning_ = false;
    bool cancelled_ = false;
};

}  // namespace torvane::ui::tools
