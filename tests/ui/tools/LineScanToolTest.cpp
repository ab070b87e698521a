// The line scan tool: three servos at three rates are all found with their
// live values; double-clicking one chooses and reads it; a cancel leaves the
// line idle at the rate box's rate; a click on the main window during the
// scan waits for the probe under way and runs between two probes; without a
// port the scan only says so; two servos sharing an ID at different rates
// are marked.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <algorithm>

#include "WindowRig.h"
#include "WindowSystemInput.h"
#include "comm/CommX.h"

namespace torvane::ui::tools_test {

using namespace torvane::ui::test;
namespace {

using std::chrono::milliseconds;

// An upper bound only: the waits return as soon as their condition holds.
constexpr int kScanTimeoutMs = 60000;
// The progress value of a finished scan. The expected status texts spell out the same 96, so both
// must change together.
constexpr int kProbes = 96;

std::vector<sim::ServoConfig> ThreeServos()
{
    // IDs, rates, stretches and speeds all differ, so a value shown in the wrong row or column
    // fails the comparison.
    return {Servo(3, 0, 41, 91), Servo(17, 1, 52, 102), Servo(30, 2, 63, 113)};
}

QStringList RowTexts(QTableWidget& table, int row)
{
    // Each cell of the row must hold an item, since item() returns null for an empty cell and is
    // dereferenced here.
    QStringList texts;
    for (int column = 0; column < table.columnCount(); ++column)
        texts << table.item(row, column)->text();
    return texts;
}

// No two transactions of the window overlapped on the line.
bool OneAtATime(const tools::TransactionLog& log)
{
    // Compares each row with the one before it. With a row at time 100 lasting 20, the next passes
    // at 120 and fails at 119. A log of fewer than two rows passes, so the caller must know that
    // there was traffic.
    for (int row = 1; row < log.rowCount(); ++row) {
        const tools::LoggedTransaction& before = log.Row(row - 1);
        if (log.Row(row).time < before.time + before.duration)
            return false;
    }
    return true;
}

}  // namespace

class LineScanToolTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs these private slots one after another. Each builds its own rig, so no line,
    // window or setting in a rig carries over to the next.
    void findsEveryServoAndChoosesOneByDoubleClick();
    void findsEveryServoBehindASlowUsbAdapter();
    void cancelLeavesTheLineIdleAtTheRateBoxRate();
    void clickDuringTheScanRunsBetweenProbes();
    void withoutAPortTheScanSaysSo();
    void servosSharingAnIdAtTwoRatesAreMarked();
};

void LineScanToolTest::findsEveryServoAndChoosesOneByDoubleClick()
{
    WindowRig rig({.servos = ThreeServos(), .tools = true});
    TForm1& f = rig.form();
    // Rate index 0 is 115200, the rate the port must be back at when the scan has ended.
    rig.Select(1, 0);
    tools::LineScanWindow& scan = rig.tools().OpenScan();
    QTest::mouseClick(&scan.ScanButton(), Qt::LeftButton);
    // The click only starts the scan. It goes on in the event loop, which the wait below keeps
    // running.
    QVERIFY(scan.Scanning());
    QTRY_VERIFY_WITH_TIMEOUT(!scan.Scanning(), kScanTimeoutMs);

    QCOMPARE(scan.Progress().value(), kProbes);
    QCOMPARE(scan.Table().rowCount(), 3);
    const QStringList expected[] = {
            {"3", "115200", "41", "91"}, {"17", "625000", "52", "102"}, {"30", "1250000", "63", "113"}};
    for (int row = 0; row < 3; ++row)
        QCOMPARE(RowTexts(scan.Table(), row), expected[row]);
    QCOMPARE(scan.StatusLabel().text(), QString::fromUtf8("96 回の問い合わせでサーボ 3 台が見つかりました。"));
    // The servo in the last row answered at 1250000, so this shows that the port's rate was put
    // back.
    QCOMPARE(f.CommX1->BitRate(), 115200);

    // Removes the scan's frames, so the checks below see just what the double click sent.
    rig.line().ClearTrace();
    // visualItemRect gives viewport coordinates, so the mouse events go to the viewport and not to
    // the table.
    const QRect cell = scan.Table().visualItemRect(scan.Table().item(1, 0));
    QTest::mouseClick(scan.Table().viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(scan.Table().viewport(), Qt::LeftButton, {}, cell.center());
    // Row 1 is servo 17, which is item 18 in the ID box. No wait is needed, because QTest delivers
    // the double click at once and the read is over when it returns.
    QCOMPARE(f.IdNumber->ItemIndex(), 18);
    QCOMPARE(f.CommRate->ItemIndex(), 1);
    QCOMPARE(rig.Status(), QStringLiteral("ID>READ OK"));
    QCOMPARE(f.Stretch->Position(), 52);
    QCOMPARE(f.Speed->Position(), 102);
    const auto exchanges = rig.Exchanges();
    QVERIFY(!exchanges.empty());
    // The first frame must address servo 17: 0xA0 | 17 is 0xB1.
    QCOMPARE(exchanges.front().first, (sim::Bytes{0xA0 | 17, 0x00}));
    // The rate has to change before the first frame, so no frame may still go out at 115200.
    for (const sim::TraceEntry& entry : rig.line().Trace())
        if (entry.kind == sim::TraceKind::FrameIn)
            QCOMPARE(entry.bitRate, 625000u);
}

void LineScanToolTest::findsEveryServoBehindASlowUsbAdapter()
{
    // Longer than any fixed probe wait short enough for a quick scan.
    WindowRig rig({.servos = ThreeServos(), .adapterLatency = milliseconds(32), .tools = true});
    rig.Select(1, 0);
    tools::LineScanWindow& scan = rig.tools().OpenScan();
    QTest::mouseClick(&scan.ScanButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!scan.Scanning(), kScanTimeoutMs);
    // Only the count, the IDs and the final rate are compared here; the live values are covered by
    // the test above.
    QCOMPARE(scan.Table().rowCount(), 3);
    QCOMPARE(scan.Table().item(0, 0)->text(), QStringLiteral("3"));
    QCOMPARE(scan.Table().item(1, 0)->text(), QStringLiteral("17"));
    QCOMPARE(scan.Table().item(2, 0)->text(), QStringLiteral("30"));
    QCOMPARE(rig.form().CommX1->BitRate(), 115200);
}

void LineScanToolTest::cancelLeavesTheLineIdleAtTheRateBoxRate()
{
    WindowRig rig({.servos = ThreeServos(), .tools = true});
    TForm1& f = rig.form();
    // Index 2 is 1250000, so a scan that fell back to 115200 on cancel would be caught.
    rig.Select(1, 2);
    // Both windows are awaited on screen, since the cancel click below is delivered through a
    // native window handle.
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    tools::LineScanWindow& scan = rig.tools().OpenScan();
    QVERIFY(QTest::qWaitForWindowExposed(&scan));
    scan.ScanButton().click();
    // Lets five steps pass, so that the cancel meets a scan in progress.
    QTRY_VERIFY_WITH_TIMEOUT(scan.Progress().value() >= 5, kScanTimeoutMs);
    // The click is only queued here; the wait on the next line dispatches it.
    ClickAsTheWindowSystemDoes(scan, scan.CancelButton());
    QTRY_VERIFY_WITH_TIMEOUT(!scan.Scanning(), kScanTimeoutMs);

    // Shows that the cancel ended the scan, rather than the scan having finished by itself.
    QVERIFY(scan.Progress().value() < kProbes);
    QVERIFY(scan.StatusLabel().text().startsWith(QString::fromUtf8("96 回中 ")));
    QCOMPARE(f.CommX1->BitRate(), 1250000);
    // Cleared after the scan has stopped, so a probe started by a leftover timer during the next
    // 300 ms would show up in the trace.
    rig.line().ClearTrace();
    QTest::qWait(300);
    QVERIFY(rig.line().Trace().empty());
    QVERIFY(!f.InTransaction());
    QVERIFY(!f.Gate().OperationRuns());
    QVERIFY(scan.ScanButton().isEnabled());
}

void LineScanToolTest::clickDuringTheScanRunsBetweenProbes()
{
    WindowRig rig({.servos = ThreeServos(), .tools = true});
    TForm1& f = rig.form();
    // READ will address servo 3 at 115200, which fixes the frame searched for below.
    rig.Select(3, 0);
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    tools::LineScanWindow& scan = rig.tools().OpenScan();

    int clicks = 0;
    bool clickInTransaction = false;
    bool clickDuringScan = false;
    // The real handler is kept and called from the wrapper, so READ still does its work on the
    // line.
    const controls::TNotifyEvent click = f.READ_BTN->OnClick;
    f.READ_BTN->OnClick = [&](TObject* sender) {
        ++clicks;
        // The flags accumulate, so one click inside a transaction is remembered whatever later
        // clicks do.
        clickInTransaction = clickInTransaction || f.InTransaction();
        clickDuringScan = clickDuringScan || scan.Scanning();
        click(sender);
    };
    // Clicked while a probe waits for an answer that never comes.
    bool injected = false;
    // The progress bar serves as the probe counter, and `injected` keeps the click to one even if
    // the value 10 is signalled again.
    QMetaObject::Connection inject = QObject::connect(&scan.Progress(), &QProgressBar::valueChanged, [&](int done) {
        if (done == 10 && !injected) {
            injected = true;
            // Delayed by 5 ms instead of sent from the slot, which gives the next probe time to
            // start.
            QTimer::singleShot(5, &f, [&] { ClickAsTheWindowSystemDoes(f, *f.READ_BTN); });
        }
    });
    scan.ScanButton().click();
    QTRY_VERIFY_WITH_TIMEOUT(!scan.Scanning(), kScanTimeoutMs);
    // The lambda refers to locals of this test, so it is detached once the scan is over.
    QObject::disconnect(inject);

    // One click in and one handler call out: the held-back click was neither lost nor repeated.
    QCOMPARE(clicks, 1);
    QVERIFY(!clickInTransaction);
    QVERIFY(clickDuringScan);
    QCOMPARE(scan.Table().rowCount(), 3);
    // READ's block read went out, at the rate box's rate, among the probes.
    const sim::Bytes blockRead{0xA3, 0x00};
    // Answers are left out, so distances in this list count frames sent to the servos.
    std::vector<sim::TraceEntry> frames;
    for (const sim::TraceEntry& entry : rig.line().Trace())
        if (entry.kind == sim::TraceKind::FrameIn)
            frames.push_back(entry);
    const auto read = std::find_if(frames.begin(), frames.end(), [&](const auto& e) { return e.bytes == blockRead; });
    QVERIFY(read != frames.end());
    // The probes use several rates, so the port must have been set back to the rate box's rate for
    // this one frame.
    QCOMPARE(read->bitRate, 115200u);
    // The distance includes the read itself, so more than 10 means that at least ten frames
    // followed it and the scan went on.
    QVERIFY(frames.end() - read > 10);
    // Flushed first, because OneAtATime sees only what the log holds as rows.
    rig.tools().Log().Flush();
    QVERIFY(OneAtATime(rig.tools().Log()));
    QCOMPARE(f.CommX1->BitRate(), 115200);
}

void LineScanToolTest::withoutAPortTheScanSaysSo()
{
    // With no servos the rig leaves the port closed, but its line object still exists and its
    // trace can be read.
    WindowRig rig({.servos = {}, .tools = true});
    tools::LineScanWindow& scan = rig.tools().OpenScan();
    scan.ScanButton().click();
    // There is no wait: the refusal must come within the click itself.
    QVERIFY(!scan.Scanning());
    QVERIFY(scan.StatusLabel().text().startsWith(QString::fromUtf8("ポートが開いていません")));
    QCOMPARE(scan.Progress().value(), 0);
    QVERIFY(rig.line().Trace().empty());
}

void LineScanToolTest::servosSharingAnIdAtTwoRatesAreMarked()
{
    // ID 3 appears at rate indexes 0 and 2, with 17 in between as the unmarked control.
    WindowRig rig({.servos = {Servo(3, 0, 41, 91), Servo(17, 1, 52, 102), Servo(3, 2, 63, 113)}, .tools = true});
    tools::LineScanWindow& scan = rig.tools().OpenScan();
    scan.ScanButton().click();
    QTRY_VERIFY_WITH_TIMEOUT(!scan.Scanning(), kScanTimeoutMs);

    QCOMPARE(scan.Table().rowCount(), 3);
    QCOMPARE(scan.StatusLabel().text(), QString::fromUtf8("96 回の問い合わせでサーボ 3 台が見つかりました。 重複 "
                                                          "ID（色付き）：3 は複数の通信速度で応答します。"));
    // Holds, per row, the other rate the tooltip must name. Rows follow the rate and not the ID:
    // row 0 is ID 3 at 115200 and names 1250000, row 2 the reverse. An empty entry means no mark
    // is expected.
    const QString shared[] = {QStringLiteral("1250000"), QString(), QStringLiteral("115200")};
    for (int row = 0; row < 3; ++row) {
        const QTableWidgetItem& item = *scan.Table().item(row, 0);
        // One comparison checks both ways: the sentence must be present where a rate is given and
        // absent in row 1.
        QCOMPARE(item.toolTip().contains(QString::fromUtf8(" は ") + shared[row] +
                                         QString::fromUtf8(" bit/s でも応答します")),
                 !shared[row].isEmpty());
        // An item whose background was never set has the NoBrush style, so any other style counts
        // as coloured.
        QCOMPARE(item.background().style() != Qt::NoBrush, !shared[row].isEmpty());
    }
}

}  // namespace torvane::ui::tools_test

// Creates the application object and runs the slots. The moc include below is needed because the
// Q_OBJECT class is defined in a source file.
QTEST_MAIN(torvane::ui::tools_test::LineScanToolTest)
#include "LineScanToolTest.moc"
