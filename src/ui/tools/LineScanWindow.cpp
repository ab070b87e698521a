/*
 * Scans the servo line one probe at a time, a probe being one ID at one bit rate, and lists the
 * servos that answer. StartScan builds the probe list, then a chain of single-shot timers runs
 * RunNextProbe, each step scheduling the next until Finish ends the scan. Every probe is its own
 * gate operation, so the event loop and the window's other operations get their turn in between.
 * The scan's state is scanning_, cancelled_ and next_, and found_ runs parallel to the table's
 * rows.
 */
#include "ui/tools/LineScanWindow.h"

#include <QBrush>
#include <QCheckBox>
#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QStringList>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "servo/Frames.h"
#include "servo/RateTable.h"
#include "servo/session/FailureWords.h"
#include "ui/controls/Events.h"
#include "ui/line/TransactionGate.h"
#include "ui/tools/ToolHost.h"

namespace torvane::ui::tools {
namespace {

// A line the gate refuses (another operation of the window is under way and
// the event loop ran this step during its wait) is asked again this much later.
constexpr std::chrono::milliseconds kBusyRetry{20};
// The next probe is a timer that is not yet due when the event loop looks
// for input, so input held back during a probe runs before the next one.
constexpr std::chrono::milliseconds kBetweenProbes{1};

// The enumerators number the columns from 0, so ColumnCount must stay last: it sizes the table and
// bounds the marking loop.
enum Column { IdColumn, RateColumn, StretchColumn, SpeedColumn, ColumnCount };

// The scan's fast rules for one operation, with the waits the line learns
// from its echoes (a USB adapter that holds bytes 32 ms still shows every
// servo); the window's rules come back on every way out.
class ProbeRules {
public:
    // before_ is a copy taken before the body replaces the line's rules.
    explicit ProbeRules(servo::Transactor& line) : line_(line), before_(line.Rules())
    {
        line_.SetRules(servo::LineRules::Fast());
    }
    ~ProbeRules() { line_.SetRules(before_); }
    ProbeRules(const ProbeRules&) = delete;
    ProbeRules& operator=(const ProbeRules&) = delete;

private:
    servo::Transactor& line_;
    servo::LineRules before_;
};

QTableWidgetItem* Cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

}  // namespace

LineScanWindow::LineScanWindow(ToolHost& host, QWidget* parent) : QWidget(parent, Qt::Window), host_(host)
{
    setObjectName(QStringLiteral("LineScan"));
    setWindowTitle(tr("Line scan"));

    auto* rates = new QHBoxLayout;
    rates->addWidget(new QLabel(tr("Rates:"), this));
    // One box per table entry, in table order: StartScan pairs rates_[i] with kRateTable[i].
    for (const servo::LineRate& rate : servo::kRateTable) {
        auto* box = new QCheckBox(QString::number(rate.bitsPerSecond), this);
        box->setChecked(true);
        rates_.push_back(box);
        rates->addWidget(box);
    }
    rates->addStretch();

    scan_ = new QPushButton(tr("Scan"), this);
    cancel_ = new QPushButton(tr("Cancel"), this);
    cancel_->setEnabled(false);
    progress_ = new QProgressBar(this);
    // A range of 0 to 0 would make Qt draw a moving busy bar, so the idle bar gets 0 to 1.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(scan_);
    buttons->addWidget(cancel_);
    buttons->addWidget(progress_, 1);

    status_ = new QLabel(tr("IDs 0 to 31 at the chosen rates. Double-click a servo to choose it."), this);
    status_->setWordWrap(true);

    table_ = new QTableWidget(0, ColumnCount, this);
    table_->setHorizontalHeaderLabels({tr("ID"), tr("Bit rate"), tr("Stretch"), tr("Speed")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(rates);
    layout->addLayout(buttons);
    layout->addWidget(status_);
    layout->addWidget(table_);
    resize(380, 320);

    // Qt's deliveries run guarded: an error (a rate the device refuses) is
    // shown in the window's box, never thrown into Qt.
    connect(scan_, &QPushButton::clicked, this, [this] { controls::RunGuarded([this] { StartScan(); }); });
    // Not guarded like the other two, since CancelScan only sets a flag.
    connect(cancel_, &QPushButton::clicked, this, &LineScanWindow::CancelScan);
    connect(table_, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { controls::RunGuarded([this, row] { ChooseRow(row); }); });
}

void LineScanWindow::StartScan()
{
    if (scanning_)
        return;
    if (!host_.Gate().PortOpen()) {
        status_->setText(tr("No port is open: choose the servos' port in the main window's port box first."));
        return;
    }
    // Probes run rate by rate, with all IDs at one rate before the next rate. With IDs 0 to 31,
    // two ticked rates give 64 probes.
    probes_.clear();
    for (std::size_t i = 0; i < rates_.size(); ++i)
        if (rates_[i]->isChecked())
            for (int id = 0; id <= servo::kHighestId; ++id)
                probes_.push_back({id, servo::kRateTable[i].bitsPerSecond});
    if (probes_.empty()) {
        status_->setText(QStringLiteral("Choose at least one rate to scan."));
        return;
    }
    // Cleared only after the checks above, so a start that is turned down leaves the previous
    // scan's results in the table and selectable.
    next_ = 0;
    found_.clear();
    table_->setRowCount(0);
    cancelled_ = false;
    scanning_ = true;
    scan_->setEnabled(false);
    cancel_->setEnabled(true);
    progress_->setRange(0, static_cast<int>(probes_.size()));
    progress_->setValue(0);
    status_->setText(QStringLiteral("Scanning..."));
    ScheduleNextProbe(kBetweenProbes);
}

// Only raises a flag. A probe under way runs to its end, and the next RunNextProbe sees the flag
// and finishes the scan.
void LineScanWindow::CancelScan()
{
    if (scanning_)
        cancelled_ = true;
}

void LineScanWindow::hideEvent(QHideEvent* event)
{
    CancelScan();
    QWidget::hideEvent(event);
}

// The timer has this window as its context, so destroying the window drops a pending probe.
// RunGuarded returns false when the probe threw. The scan must then be finished here, because no
// further probe is scheduled and scanning_ would stay true, blocking every later start.
void LineScanWindow::ScheduleNextProbe(std::chrono::milliseconds delay)
{
    QTimer::singleShot(delay, this, [this] {
        if (!controls::RunGuarded([this] { RunNextProbe(); }))
            Finish(tr("The scan stopped after %1 of %2 probes.").arg(next_).arg(probes_.size()));
    });
}

void LineScanWindow::RunNextProbe()
{
    // Checked before the probe is taken, so next_ is exactly the number of probes completed.
    if (cancelled_) {
        Finish(tr("Cancelled after %1 of %2 probes: %3 servos found.")
                       .arg(next_)
                       .arg(probes_.size())
                       .arg(found_.size()));
        return;
    }
    const Probe probe = probes_[next_];
    session::ScanRequest request;
    request.bitRates = {probe.bitRate};
    request.ids = {probe.id};
    request.readSpeed = true;
    // Asked of the host again for each probe, not kept from the start of the scan.
    request.finalBitRate = host_.SelectedBitRate();
    const session::ScanReport report = host_.Gate().Run([&](session::ServoSession& session) {
        // Destroyed when the lambda returns, so the earlier rules are back before the gate counts
        // the operation as over.
        const ProbeRules rules(session.Line());
        return session::ScanLine(session, request);
    });
    // next_ hasn't moved, so the same probe is asked again and no ID is skipped.
    if (report.status == servo::Status::Busy) {
        ScheduleNextProbe(kBusyRetry);
        return;
    }
    // Only a port that is down ends the scan. With any other status the probe counts as done, and
    // whatever it found is listed.
    if (session::IsPortDown(report.status)) {
        Finish(tr("The scan stopped: %1.")
                       .arg(QString::fromStdString(servo::Describe(report.status, report.systemError))));
        return;
    }
    for (const session::FoundServo& servo : report.found) {
        found_.push_back(servo);
        AddRow(servo);
    }
    // Goes over all rows, not just the new ones, because a new servo can change an old row: ID 5
    // found at one rate stays unmarked until ID 5 also answers at another, and then both rows are
    // marked.
    MarkSharedIds();
    ++next_;
    progress_->setValue(static_cast<int>(next_));
    // Must come before another probe is scheduled, since RunNextProbe indexes probes_ with next_
    // unchecked.
    if (next_ == probes_.size()) {
        Finish(tr("%1 servos found in %2 probes.%3").arg(found_.size()).arg(probes_.size()).arg(SharedIdsText()));
        return;
    }
    ScheduleNextProbe(kBetweenProbes);
}

// Appends at the end, right after the caller appended to found_, so row n shows found_[n].
// MarkSharedIds and ChooseRow depend on that, so the table must not be sorted or filtered on its
// own.
void LineScanWindow::AddRow(const session::FoundServo& servo)
{
    const int row = table_->rowCount();
    table_->insertRow(row);
    table_->setItem(row, IdColumn, Cell(QString::number(servo.id)));
    table_->setItem(row, RateColumn, Cell(QString::number(servo.bitRate)));
    table_->setItem(row, StretchColumn, Cell(QString::number(servo.stretch)));
    // The speed is optional, and a dash stands for a servo without a reading.
    table_->setItem(row, SpeedColumn, Cell(servo.speed ? QString::number(*servo.speed) : QStringLiteral("-")));
}

namespace {

// The rates other servos with this row's ID answer at.
QStringList OtherRatesOf(const std::vector<session::FoundServo>& found, std::size_t row)
{
    // The rate has to differ, so a row never matches itself.
    QStringList rates;
    for (const session::FoundServo& other : found)
        if (other.id == found[row].id && other.bitRate != found[row].bitRate)
            rates << QString::number(other.bitRate);
    return rates;
}

}  // namespace

void LineScanWindow::MarkSharedIds()
{
    for (std::size_t row = 0; row < found_.size(); ++row) {
        const QStringList others = OtherRatesOf(found_, row);
        if (others.isEmpty())
            continue;
        const QString tip = tr("ID %1 also answers at %2 bit/s: two servos share this ID. Give one of them another ID "
                               "before moving either to the other's rate.")
                                    .arg(found_[row].id)
                                    .arg(others.join(QStringLiteral(", ")));
        for (int column = 0; column < ColumnCount; ++column) {
            QTableWidgetItem* item = table_->item(static_cast<int>(row), column);
            item->setBackground(QBrush(QColor(255, 220, 160)));
            item->setToolTip(tip);
        }
    }
}

QString LineScanWindow::SharedIdsText() const
{
    QStringList ids;
    // A shared ID has a row for each rate it answers at but is named once: ID 5 at two rates gives
    // two marked rows and a single "5" here.
    for (std::size_t row = 0; row < found_.size(); ++row)
        if (!OtherRatesOf(found_, row).isEmpty() && !ids.contains(QString::number(found_[row].id)))
            ids << QString::number(found_[row].id);
    if (ids.isEmpty())
        return {};
    return tr(" Shared IDs (marked): %1 answer at more than one rate.").arg(ids.join(QStringLiteral(", ")));
}

// Every end of a scan comes through here. Clearing cancelled_ also forgets a cancel that arrived
// during the last probe, in which case the scan is reported as complete.
void LineScanWindow::Finish(const QString& status)
{
    scanning_ = false;
    cancelled_ = false;
    scan_->setEnabled(true);
    cancel_->setEnabled(false);
    status_->setText(status);
}

void LineScanWindow::ChooseRow(int row)
{
    // Rows can't be chosen during a scan, as the probes are still using the line. The range check
    // protects the index into found_.
    if (scanning_ || row < 0 || row >= static_cast<int>(found_.size()))
        return;
    const session::FoundServo& servo = found_[static_cast<std::size_t>(row)];
    host_.ChooseServo(servo.id, servo.bitRate);
}

}  // namespace torvane::ui::tools
