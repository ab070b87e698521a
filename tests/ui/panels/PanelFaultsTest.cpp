// Faults on the line in the middle of each handler of the identification,
// parameter and offset panels: a short, long or late answer, or the device
// unplugged. Each handler ends with its own "NG" status, well within the
// time-outs, and the window works afterwards. A garbled block read (its check
// words out of range) is never written back by any handler.
//
// The receive time-out is 250 ms here instead of 1000 ms: every case only
// proves a failure path, and the virtual servo answers at once otherwise.
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>

#include "WindowRig.h"
#include "sim/LineTrace.h"
#include "ui/keikoku_u.h"

namespace torvane::ui::panels_test {

using namespace torvane::ui::test;
namespace {

constexpr int kServoId = 1;

struct HandlerCase {
    const char* name;
    std::function<void(TForm1&)> run;
};

const HandlerCase kHandlers[] = {
        {"detection",
         [](TForm1& f) {
             f.IdNumber->SetItemIndex(0);
             f.IdNumberCloseUp(f.IdNumber);
         }},
        {"ID write", [](TForm1& f) { f.WRID_BTNClick(f.WRID_BTN); }},
        {"rate write", [](TForm1& f) { f.RATE_BTNClick(f.RATE_BTN); }},
        {"version read", [](TForm1& f) { f.VER_BTNClick(f.VER_BTN); }},
        {"READ", [](TForm1& f) { f.READ_BTNClick(f.READ_BTN); }},
        {"PROGRAM", [](TForm1& f) { f.PROGRAM_BTNClick(f.PROGRAM_BTN); }},
        {"offset step", [](TForm1& f) { f.OFFSET_BTNClick(f.OFFSET_INC); }},
        {"typed offset", [](TForm1& f) { QTest::keyClick(f.OFFSET_E, Qt::Key_Return); }},
};

enum Handler { Detection, IdWrite, RateWrite, VersionRead, Read, Program, OffsetStep, TypedOffset };

// Sets `fault` on the line as soon as it has sent `answers` answers. The line
// reports each answer before it reads the next frame, so the fault meets
// exactly the transaction that follows.
void FaultAfterAnswers(sim::ServoLine& line, sim::Fault fault, int answers)
{
    if (answers == 0) {
        line.SetFault(fault);
        return;
    }
    auto sent = std::make_shared<std::atomic<int>>(0);
    line.SetTraceListener([&line, fault, answers, sent](const sim::TraceEntry& entry) {
        if (entry.kind == sim::TraceKind::AnswerOut && ++*sent == answers)
            line.SetFault(fault);
    });
}

}  // namespace

class PanelFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void faultEndsTheHandlerWithItsStatus_data();
    void faultEndsTheHandlerWithItsStatus();
    void garbledBlockIsNeverWritten_data();
    void garbledBlockIsNeverWritten();
};

void PanelFaultsTest::faultEndsTheHandlerWithItsStatus_data()
{
    QTest::addColumn<int>("handler");
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("answersBefore");
    QTest::addColumn<QString>("status");

    using sim::Fault;
    // Where the fault strikes: after the answers that the handler's earlier
    // steps need. An overlong answer is refused only by the block read's first
    // step (shorter answers are cut and count), so it meets the block read.
    const struct {
        Handler handler;
        int answersBefore;
        const char* status;
    } middles[] = {
            {Detection, 1, "ID>READ NG"},  // after the probe: the block read
            {IdWrite, 0, "ID>WRITE NG"},        {RateWrite, 1, "RATE>WRITE NG"},  // after the probe: the block read
            {RateWrite, 3, "RATE>WRITE NG"},  // after the block read: the block write
            {VersionRead, 1, "VER>READ NG"},  // the block read's second step
            {Read, 2, "Vesk>READ NG"},  // after the block read: the position
            {Program, 2, "Vesk>WRITE NG"},  // after the block read: the block write
            {OffsetStep, 2, "OFFSET>WRITE NG"}, {TypedOffset, 2, "NG"},
    };
    for (const auto& middle : middles) {
        for (Fault fault : {Fault::ShortAnswer, Fault::LateAnswer, Fault::Unplug}) {
            const QString name = QStringLiteral("%1 after %2 answers: %3")
                                         .arg(QString::fromUtf8(kHandlers[middle.handler].name))
                                         .arg(middle.answersBefore)
                                         .arg(QString::fromUtf8(sim::FaultName(fault)));
            QTest::newRow(qPrintable(name)) << static_cast<int>(middle.handler) << static_cast<int>(fault)
                                            << middle.answersBefore << QString::fromUtf8(middle.status);
        }
    }
    const struct {
        Handler handler;
        int answersBefore;
        const char* status;
    } overlong[] = {
            {Detection, 1, "ID>READ NG"},
            {RateWrite, 1, "RATE>WRITE NG"},
            {VersionRead, 0, "VER>READ NG"},
            {Read, 0, "Vesk>READ NG"},
            {Program, 0, "Vesk>WRITE NG"},
            {OffsetStep, 0, "OFFSET>WRITE NG"},
            {TypedOffset, 0, "NG"},
            // The ID write's answer is cut at its length and still names the new ID.
            {IdWrite, 0, "ID>WRITE OK"},
    };
    for (const auto& row : overlong) {
        const QString name = QStringLiteral("%1 after %2 answers: long")
                                     .arg(QString::fromUtf8(kHandlers[row.handler].name))
                                     .arg(row.answersBefore);
        QTest::newRow(qPrintable(name)) << static_cast<int>(row.handler) << static_cast<int>(Fault::LongAnswer)
                                        << row.answersBefore << QString::fromUtf8(row.status);
    }
}

void PanelFaultsTest::faultEndsTheHandlerWithItsStatus()
{
    QFETCH(int, handler);
    QFETCH(int, fault);
    QFETCH(int, answersBefore);
    QFETCH(QString, status);
    WindowRig rig({.servos = {Servo(kServoId)}});
    TForm1& f = rig.form();
    rig.ShortenTimeOut();
    rig.Select(kServoId, 0);
    FaultAfterAnswers(rig.line(), static_cast<sim::Fault>(fault), answersBefore);

    const auto start = std::chrono::steady_clock::now();
    kHandlers[handler].run(f);
    const auto elapsed = std::chrono::steady_clock::now() - start;

    QCOMPARE(rig.Status(), status);
    QVERIFY2(elapsed < std::chrono::seconds(5), "the handler hung past its time-outs");
    QVERIFY(f.isEnabled());
    QCOMPARE(TitleForm, nullptr);

    // The window works afterwards, once the line is sound again.
    rig.line().SetTraceListener({});
    rig.line().SetFault(sim::Fault::None);
    if (static_cast<sim::Fault>(fault) == sim::Fault::LateAnswer)
        QTest::qWait(1600);  // the late answers are gone
    if (!rig.line().IsPlugged()) {
        rig.line().Replug();
        f.CommPortCloseUp(f.CommPort);
    }
    rig.Select(kServoId, 0);
    f.VER_BTNClick(f.VER_BTN);
    QCOMPARE(rig.Status(), QStringLiteral("VER>READ OK"));
}

void PanelFaultsTest::garbledBlockIsNeverWritten_data()
{
    QTest::addColumn<int>("handler");
    QTest::addColumn<QString>("status");
    const std::pair<Handler, const char*> writers[] = {
            {Program, "Vesk>WRITE NG"},
            {RateWrite, "RATE>WRITE NG"},
            {OffsetStep, "OFFSET>WRITE NG"},
            {TypedOffset, "NG"},
    };
    for (const auto& [handler, status] : writers)
        QTest::newRow(kHandlers[handler].name) << static_cast<int>(handler) << QString::fromUtf8(status);
}

void PanelFaultsTest::garbledBlockIsNeverWritten()
{
    QFETCH(int, handler);
    QFETCH(QString, status);
    WindowRig rig({.servos = {Servo(kServoId)}});
    TForm1& f = rig.form();
    rig.Select(kServoId, 0);
    if (handler == RateWrite)
        f.CommRate->SetItemIndex(2);  // a rate write would move the servo to 1250000
    f.OFFSET_E->Tag = 220;
    f.OFFSET_E->SetText(QStringLiteral("230"));  // a typed offset would write 230
    rig.line().SetFault(sim::Fault::BadCheckWords);
    const sim::Block before = rig.ServoBlock();
    const int rateCodeBefore = rig.line().Servo(0).rateCode;

    kHandlers[handler].run(f);

    QCOMPARE(rig.Status(), status);
    QCOMPARE(static_cast<int>(rig.dialogs().dialogs.size()), 1);
    QCOMPARE(rig.dialogs().dialogs[0].title, QString::fromUtf8("注意：書き込こみ不可"));
    QVERIFY(rig.dialogs().dialogs[0].wasGlobalTitleForm);
    QCOMPARE(TitleForm, nullptr);
    const std::vector<sim::Bytes> frames = rig.FramesIn();
    QVERIFY(!frames.empty());
    QVERIFY(std::none_of(frames.begin(), frames.end(), [](const sim::Bytes& frame) {
        return sim::DescribeFrame(frame).rfind("write block", 0) == 0;
    }));
    QCOMPARE(rig.ServoBlock(), before);
    QCOMPARE(rig.line().Servo(0).rateCode, rateCodeBefore);
    QCOMPARE(f.OFFSET_E->Tag, 220);  // nothing was stepped or taken
    QVERIFY(f.isEnabled());
}

}  // namespace torvane::ui::panels_test

QTEST_MAIN(torvane::ui::panels_test::PanelFaultsTest)
#include "PanelFaultsTest.moc"
