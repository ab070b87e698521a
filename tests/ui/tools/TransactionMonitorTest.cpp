// The transaction monitor: its rows are what the virtual servo's trace saw,
// byte for byte, for a READ, a PROGRAM, a fault and a block the guard kept
// back; the window filters, pauses, copies and saves what it shows; the log
// keeps only the newest rows.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include <vector>

#include "WindowRig.h"
#include "ui/Language.h"
#include "comm/CommX.h"
#include "files/FileBytes.h"

namespace torvane::ui::tools_test {

using namespace torvane::ui::test;
namespace {

constexpr int kServoId = 3;

// Gives the trace's bytes the type the log uses, so that QCOMPARE can compare the two directly.
std::vector<std::uint8_t> Vector(const sim::Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// Splits CSV text made of unquoted fields and quoted ones without line breaks.
std::vector<QStringList> ParseCsv(const QString& text)
{
    std::vector<QStringList> lines;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QStringList fields;
        QString field;
        bool quoted = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            // Inside quotes a doubled quote stands for one literal quote and both characters are
            // consumed. For "a""b" the first quote opens the field, the middle pair adds one quote
            // and the last closes it, which gives a"b. This case must come before the plain quote
            // test, which would otherwise close and reopen the field and lose the character.
            if (quoted && c == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"'))
                field += c, ++i;
            else if (c == QLatin1Char('"'))
                quoted = !quoted;
            else if (c == QLatin1Char(',') && !quoted)
                fields << field, field.clear();
            else
                field += c;
        }
        // The last field has no comma after it, so it is added here. A line ending in a comma
        // therefore gets an empty last field.
        fields << field;
        lines.push_back(fields);
    }
    return lines;
}

}  // namespace

class TransactionMonitorTest : public QObject {
    Q_OBJECT

private slots:
    // The program's default language, as a start with no choice has it.
    void initTestCase() { UseLanguage(Language::Japanese); }
    void rowsEqualTheLineTrace_data();
    void rowsEqualTheLineTrace();
    void windowFiltersPausesCopiesAndSaves();
    void logKeepsTheNewestRowsOnly();
};

void TransactionMonitorTest::rowsEqualTheLineTrace_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("fault");
    QTest::addColumn<QStringList>("outcomes");
    const QString firstStep = QString::fromUtf8("不足（65 バイト中 62）");  // the window's block read asks 65 first
    const QString ok = QStringLiteral("OK");
    // The number of outcomes matters as much as their text, since the test compares the whole
    // list: a READ makes five transactions, the first of them short and the other four OK.
    QTest::newRow("READ") << QStringLiteral("read") << int(sim::Fault::None) << QStringList{firstStep, ok, ok, ok, ok};
    QTest::newRow("PROGRAM") << QStringLiteral("program") << int(sim::Fault::None) << QStringList{firstStep, ok, ok};
    // With this fault each answer brings 61 bytes, one fewer than the 62 the second step asks for.
    // Both steps fail and no third transaction follows.
    QTest::newRow("short answer") << QStringLiteral("read") << int(sim::Fault::ShortAnswer)
                                  << QStringList{QString::fromUtf8("不足（65 バイト中 61）"),
                                                 QString::fromUtf8("不足（62 バイト中 61）")};
    // The reads before the write still go through; only the write is held back, so the third row
    // stands for a block that never reached the line.
    QTest::newRow("guard") << QStringLiteral("program") << int(sim::Fault::BadCheckWords)
                           << QStringList{firstStep, ok, QString::fromUtf8("ガードが拒否")};
}

void TransactionMonitorTest::rowsEqualTheLineTrace()
{
    QFETCH(QString, action);
    QFETCH(int, fault);
    QFETCH(QStringList, outcomes);
    WindowRig rig({.servos = {Servo(kServoId, 0)}, .tools = true});
    TForm1& f = rig.form();
    // Bounds the wait for bytes that do not come, which the first block read meets even without a
    // fault.
    f.CommX1->SetTimeOutReceive(250);
    rig.Select(kServoId, 0);
    rig.line().SetFault(static_cast<sim::Fault>(fault));
    // Cleared last, so that the first exchange in the trace belongs to the same transaction as row
    // 0 of the log.
    rig.line().ClearTrace();
    tools::TransactionLog& log = rig.tools().Log();

    if (action == QLatin1String("read"))
        f.READ_BTNClick(f.READ_BTN);
    else
        f.PROGRAM_BTNClick(f.PROGRAM_BTN);
    // Heard transactions become rows later, from the event loop. Flush() adds them now, so the
    // rows can be counted without waiting.
    log.Flush();

    QStringList shown;
    for (int row = 0; row < log.rowCount(); ++row)
        shown << log.Text(row, tools::TransactionLog::Outcome);
    QCOMPARE(shown, outcomes);

    const auto exchanges = rig.Exchanges();
    // `next` counts the exchanges on the line and moves only for rows that were really sent. In
    // the guard case rows 0 and 1 match exchanges 0 and 1, row 2 is skipped, and `next` stays at
    // 2.
    std::size_t next = 0;
    for (int row = 0; row < log.rowCount(); ++row) {
        const tools::LoggedTransaction& logged = log.Row(row);
        if (logged.refusedByGuard) {
            QVERIFY(logged.frame.empty() && logged.received.empty());
            QCOMPARE(log.Text(row, tools::TransactionLog::Command), QStringLiteral("block write ID 3 (program)"));
            continue;
        }
        QVERIFY(next < exchanges.size());
        QCOMPARE(logged.frame, Vector(exchanges[next].first));
        // What was received is the echo of the frame followed by the answer. ReplyOf() gives the
        // part after the echo, which is what the servo's trace holds.
        QCOMPARE(tools::ReplyOf(logged), Vector(exchanges[next].second));
        // The echo came first, whole.
        QCOMPARE(std::vector<std::uint8_t>(logged.received.begin(), logged.received.begin() + logged.frame.size()),
                 logged.frame);
        ++next;
    }
    // The loop only finds rows without an exchange. This finds the opposite: a frame that the line
    // received but the log missed.
    QCOMPARE(next, exchanges.size());
    QCOMPARE(log.Text(0, tools::TransactionLog::Command), QStringLiteral("block read ID 3"));
    QCOMPARE(log.Text(0, tools::TransactionLog::Frame), QStringLiteral("A3 00"));
}

void TransactionMonitorTest::windowFiltersPausesCopiesAndSaves()
{
    WindowRig rig({.servos = {Servo(kServoId, 0)}, .tools = true});
    TForm1& f = rig.form();
    rig.Select(kServoId, 0);
    f.Move_E->SetText(QStringLiteral("7000"));
    Word enter = 13;
    f.Move_EKeyDown(f.Move_E, enter, {});
    tools::TransactionMonitorWindow& monitor = rig.tools().OpenMonitor();
    tools::TransactionLog& log = rig.tools().Log();

    // Heard before the window opened, shown once the event loop ran.
    QTRY_COMPARE(monitor.Table().model()->rowCount(), 1);
    QCOMPARE(log.Text(0, tools::TransactionLog::Command), QStringLiteral("position ID 3 -> 7000"));
    f.Stretch_E->SetText(QStringLiteral("50"));
    f.Stretch_EKeyDown(f.Stretch_E, enter, {});
    QTRY_COMPARE(monitor.Table().model()->rowCount(), 2);

    // The filter changes only what the table shows. Its row 0 is now the second row of the log,
    // which still holds both.
    monitor.KindFilter().setCurrentText(QStringLiteral("stretch write"));
    QCOMPARE(monitor.Table().model()->rowCount(), 1);
    QCOMPARE(monitor.Table().model()->index(0, tools::TransactionLog::Command).data().toString(),
             QStringLiteral("stretch write ID 3 -> 50"));
    // The first entry of the filter shows every kind again.
    monitor.KindFilter().setCurrentIndex(0);
    QCOMPARE(monitor.Table().model()->rowCount(), 2);

    // Paused, nothing new is recorded.
    monitor.PauseButton().click();
    f.Move_EKeyDown(f.Move_E, enter, {});
    // Gives the event loop time to add a pending row. Without the wait the count would still be 2
    // even if the pause did not work.
    QTest::qWait(20);
    QCOMPARE(log.rowCount(), 2);
    monitor.PauseButton().click();

    monitor.Table().selectAll();
    monitor.CopySelected();
    const QStringList copied = QApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(copied.size(), 2);
    // The second copied row is the stretch write; its last byte, 32 in hexadecimal, is the 50
    // typed above.
    QCOMPARE(copied[1].split(QLatin1Char('\t')).value(tools::TransactionLog::Frame), QStringLiteral("C3 01 32"));

    const QString file = QString::fromStdString(rig.sandbox().path("monitor").string());
    // The name is given without an extension, yet the file is read back as monitor.csv, so saving
    // has to add the extension itself.
    rig.dialogs().saveAs = file;
    monitor.SaveCsv();
    // Checked before the file is read, so that a failed save reports the text of its own message
    // box.
    QVERIFY2(rig.dialogs().BoxTexts().isEmpty(), qPrintable(rig.dialogs().BoxTexts().join(QLatin1Char('\n'))));
    const std::vector<QStringList> lines =
            ParseCsv(QString::fromStdString(files::ReadWholeFile(rig.sandbox().path("monitor.csv"))));
    QCOMPARE(lines.size(), std::size_t{3});
    QCOMPARE(lines[0], (QString::fromUtf8("時刻,コマンド,送信,応答,所要時間,結果").split(QLatin1Char(','))));
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < tools::TransactionLog::ColumnCount; ++column)
            QCOMPARE(lines[std::size_t(row) + 1].value(column), log.Text(row, column));

    monitor.Clear();
    QCOMPARE(monitor.Table().model()->rowCount(), 0);
}

void TransactionMonitorTest::logKeepsTheNewestRowsOnly()
{
    tools::TransactionLog log;
    const std::size_t extra = 25;
    // Adds 25 more than the log can hold. Transactions 0 to 24 must drop out, which leaves number
    // 25 as the first row.
    for (std::size_t i = 0; i < tools::TransactionLog::kCapacity + extra; ++i) {
        // The counter is split into two 7-bit halves so that each row can be told apart by its
        // position: 200 becomes 1 and 72, since 128 + 72 = 200. The array ends with each turn of
        // the loop, so the log must take over its bytes during the call.
        const std::uint8_t frame[] = {0x81, static_cast<std::uint8_t>((i >> 7) & 0x7F),
                                      static_cast<std::uint8_t>(i & 0x7F)};
        log.TransactionFinished({std::chrono::system_clock::now(), std::chrono::microseconds(500), frame, frame, 6,
                                 115200, servo::Status::NoAnswer, 0});
        // Puts the first 101 transactions into the model early, so the trimming has to deal with
        // rows already shown as well as with those still waiting.
        if (i == 100)
            log.Flush();
    }
    log.Flush();
    QCOMPARE(std::size_t(log.rowCount()), tools::TransactionLog::kCapacity);
    QCOMPARE(log.Text(0, tools::TransactionLog::Command), QStringLiteral("position ID 1 -> %1").arg(extra));
    QCOMPARE(log.Text(log.rowCount() - 1, tools::TransactionLog::Outcome), QString::fromUtf8("応答なし"));
}

}  // namespace torvane::ui::tools_test

QTEST_MAIN(torvane::ui::tools_test::TransactionMonitorTest)
#include "TransactionMonitorTest.moc"
