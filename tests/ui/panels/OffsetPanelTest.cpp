// The neutral offset against the virtual servo: stepping at and between the
// limits, typed values, no servo; only the two offset positions ever change.
// While a step runs, the disabled window drops the user's input and leaves the
// focused edit alone.
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <map>

#include "WindowRig.h"
#include "WindowSystemInput.h"
#include "sim/ServoBlock.h"

namespace torvane::ui::panels_test {

using namespace torvane::ui::test;
namespace {

const QString kIdPrompt = QString::fromUtf8("ＩＤを選択してください");

int ServoOffset(const WindowRig& rig) { return sim::ReadDigits(rig.ServoBlock(), sim::kOffsetAt, 2); }

sim::ServoConfig ServoWithOffset(int offset)
{
    sim::ServoConfig servo = Servo(1);
    sim::WriteDigits(servo.block, sim::kOffsetAt, 2, offset);
    return servo;
}

void SetCurrentOffset(TForm1& f, int offset)
{
    f.OFFSET_E->Tag = offset;
    f.OFFSET_E->SetText(QString::number(offset));
}

void TypeOffset(TForm1& f, const QString& text)
{
    f.OFFSET_E->clear();
    QTest::keyClicks(f.OFFSET_E, text);
    QTest::keyClick(f.OFFSET_E, Qt::Key_Return);
}

void ShowActive(TForm1& f)
{
    f.show();
    f.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f));
}

int CountFrames(WindowRig& rig, const char* meaning)
{
    const std::vector<sim::TraceEntry> trace = rig.line().Trace();
    return static_cast<int>(std::count_if(trace.begin(), trace.end(), [&](const sim::TraceEntry& entry) {
        return entry.kind == sim::TraceKind::FrameIn && entry.meaning.rfind(meaning, 0) == 0;
    }));
}

}  // namespace

class OffsetPanelTest : public QObject {
    Q_OBJECT

private slots:
    void stepWritesOnlyTheOffset_data();
    void stepWritesOnlyTheOffset();
    void stepShowsTheOffsetBeforeTheBlockWrite();
    void stepWithoutServoKeepsTheOffset();
    void typedOffsetIsLimited_data();
    void typedOffsetIsLimited();
    void typedOffsetWithoutServoIsDiscardedOnExit();
    void typingWithoutIdSendsNothing();
    void inputDuringAStepIsDropped();
    void stepLeavesAHalfTypedEditAlone_data();
    void stepLeavesAHalfTypedEditAlone();
};

void OffsetPanelTest::stepWritesOnlyTheOffset_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("up");
    QTest::addColumn<int>("written");
    QTest::newRow("220 up") << 220 << true << 221;
    QTest::newRow("250 up stays") << 250 << true << 250;
    QTest::newRow("190 down stays") << 190 << false << 190;
    QTest::newRow("255 from the servo, up") << 255 << true << 255;
    QTest::newRow("255 from the servo, down") << 255 << false << 254;
}

void OffsetPanelTest::stepWritesOnlyTheOffset()
{
    QFETCH(int, current);
    QFETCH(bool, up);
    QFETCH(int, written);
    // The servo holds another offset, so the written one always shows.
    WindowRig rig({.servos = {ServoWithOffset(current == 220 ? 200 : 220)}});
    TForm1& f = rig.form();
    rig.Select(1, 0);
    SetCurrentOffset(f, current);
    const sim::Block before = rig.ServoBlock();
    bool enabledDuringStep = true;
    QTimer::singleShot(300, &f, [&] { enabledDuringStep = f.isEnabled(); });

    f.OFFSET_BTNClick(up ? f.OFFSET_INC : f.OFFSET_DEC);

    QCOMPARE(rig.Status(), QStringLiteral("OFFSET>WRITE OK"));
    QVERIFY(!enabledDuringStep);
    QVERIFY(f.isEnabled());
    QCOMPARE(ServoOffset(rig), written);
    QCOMPARE(f.OFFSET_E->Tag, written);
    QCOMPARE(f.OFFSET_E->Text(), QString::number(written));
    for (int position : DifferingPositions(before, rig.ServoBlock()))
        QVERIFY2(position == 54 || position == 55, qPrintable(QString::number(position)));
}

void OffsetPanelTest::stepShowsTheOffsetBeforeTheBlockWrite()
{
    WindowRig rig({.servos = {ServoWithOffset(200)}});
    TForm1& f = rig.form();
    rig.Select(1, 0);
    SetCurrentOffset(f, 220);
    // What OFFSET_E shows as each frame of the step starts.
    QStringList shown;
    FrameWatch watch(f, [&](const std::string& frame) {
        shown << QString::fromStdString(frame) + QStringLiteral(": ") + f.OFFSET_E->Text() + QStringLiteral(", ") +
                         QString::number(f.OFFSET_E->Tag);
    });

    f.OFFSET_BTNClick(f.OFFSET_INC);

    QCOMPARE(rig.Status(), QStringLiteral("OFFSET>WRITE OK"));
    QCOMPARE(shown,
             (QStringList{QStringLiteral("block read ID 1: 220, 220"), QStringLiteral("block read ID 1: 220, 220"),
                          QStringLiteral("block write ID 1: 221, 221")}));
    QCOMPARE(f.OFFSET_E->Text(), QStringLiteral("221"));
}

void OffsetPanelTest::stepWithoutServoKeepsTheOffset()
{
    WindowRig rig({.servos = {ServoWithOffset(220)}});
    TForm1& f = rig.form();
    rig.Select(1, 0);
    rig.line().SetFault(sim::Fault::NoAnswer);
    rig.ShortenTimeOut();  // only the failure is shown here
    SetCurrentOffset(f, 220);

    const auto start = std::chrono::steady_clock::now();
    f.OFFSET_BTNClick(f.OFFSET_DEC);
    const auto elapsed = std::chrono::steady_clock::now() - start;

    QCOMPARE(rig.Status(), QStringLiteral("OFFSET>WRITE NG"));
    QCOMPARE(f.OFFSET_E->Tag, 220);
    QCOMPARE(f.OFFSET_E->Text(), QStringLiteral("220"));
    QVERIFY(f.isEnabled());
    // Two silent reads of 250 ms and the 200 ms pause before the failure.
    QVERIFY(elapsed >= std::chrono::milliseconds(700));
}

void OffsetPanelTest::typedOffsetIsLimited_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("written");
    QTest::newRow("300") << QStringLiteral("300") << 250;
    QTest::newRow("100") << QStringLiteral("100") << 190;
    QTest::newRow("abc: the current offset again") << QStringLiteral("abc") << 220;
    QTest::newRow("230, then one step up") << QStringLiteral("230") << 230;
}

void OffsetPanelTest::typedOffsetIsLimited()
{
    QFETCH(QString, typed);
    QFETCH(int, written);
    WindowRig rig({.servos = {ServoWithOffset(200)}});
    TForm1& f = rig.form();
    rig.Select(1, 0);
    SetCurrentOffset(f, 220);
    const sim::Block before = rig.ServoBlock();

    TypeOffset(f, typed);

    QCOMPARE(rig.Status(), QStringLiteral("OK"));
    QCOMPARE(ServoOffset(rig), written);
    QCOMPARE(f.OFFSET_E->Tag, written);
    QCOMPARE(f.OFFSET_E->Text(), QString::number(written));
    for (int position : DifferingPositions(before, rig.ServoBlock()))
        QVERIFY(position == 54 || position == 55);

    if (typed == QStringLiteral("230")) {
        f.OFFSET_BTNClick(f.OFFSET_INC);
        QCOMPARE(rig.Status(), QStringLiteral("OFFSET>WRITE OK"));
        QCOMPARE(ServoOffset(rig), 231);
    }
}

void OffsetPanelTest::typedOffsetWithoutServoIsDiscardedOnExit()
{
    WindowRig rig({.servos = {ServoWithOffset(200)}});
    TForm1& f = rig.form();
    rig.Select(1, 0);
    rig.line().SetFault(sim::Fault::NoAnswer);
    rig.ShortenTimeOut();  // only the failure is shown here
    SetCurrentOffset(f, 220);

    TypeOffset(f, QStringLiteral("230"));

    QCOMPARE(rig.Status(), QStringLiteral("NG"));
    QCOMPARE(f.OFFSET_E->Tag, 220);
    QCOMPARE(f.OFFSET_E->Text(), QStringLiteral("230"));
    f.OFFSET_EExit(f.OFFSET_E);
    QCOMPARE(f.OFFSET_E->Text(), QStringLiteral("220"));
    QCOMPARE(ServoOffset(rig), 200);
}

void OffsetPanelTest::typingWithoutIdSendsNothing()
{
    WindowRig rig;
    TForm1& f = rig.form();
    f.IdNumber->SetItemIndex(0);
    SetCurrentOffset(f, 220);

    QTest::keyClicks(f.OFFSET_E, QStringLiteral("5"));

    QCOMPARE(f.OFFSET_E->Text(), QStringLiteral("2205"));
    QCOMPARE(rig.Status(), kIdPrompt);
    f.OFFSET_BTNClick(f.OFFSET_INC);
    QCOMPARE(rig.Status(), kIdPrompt);
    QTest::qWait(50);
    QVERIFY(rig.FramesIn().empty());
}

void OffsetPanelTest::inputDuringAStepIsDropped()
{
    // A servo that takes 15 ms to answer, so a follow tick's transaction waits too.
    WindowRig rig({.servos = {ServoWithOffset(200)}, .answerDelay = std::chrono::microseconds(15000)});
    TForm1& f = rig.form();
    rig.Select(1, 0);
    SetCurrentOffset(f, 220);
    ShowActive(f);
    f.STR1_E->setFocus();
    // Follow ticks fall due during the step too; the step leaves the free mode on.
    f.Free->click();
    QVERIFY(f.Tch->Enabled());
    QStringList steps;  // the status each step ended with (follow ticks overwrite it later)
    int reads = 0;
    f.OFFSET_INC->OnClick = [&, step = f.OFFSET_INC->OnClick](TObject* sender) {
        step(sender);
        steps << rig.Status();
    };
    f.READ_BTN->OnClick = [&, read = f.READ_BTN->OnClick](TObject* sender) {
        ++reads;
        read(sender);
    };
    // The click that starts the step comes during a follow tick's transaction
    // and is held back until it ends. Once the step's block read waits: a
    // second click on the same button, a click on READ and a digit typed, all
    // while the window is disabled.
    enum { Idle, StepClicked, Injected } phase = Idle;
    QTimer injector;
    injector.setInterval(1);
    QObject::connect(&injector, &QTimer::timeout, [&] {
        if (phase == Idle && f.isEnabled() && f.InTransaction()) {
            phase = StepClicked;
            ClickAsTheWindowSystemDoes(f, *f.OFFSET_INC);
        } else if (phase == StepClicked && !f.isEnabled() && f.InTransaction()) {
            phase = Injected;
            ClickAsTheWindowSystemDoes(f, *f.OFFSET_INC);
            ClickAsTheWindowSystemDoes(f, *f.READ_BTN);
            TypeAsTheWindowSystemDoes(f, Qt::Key_5, QStringLiteral("5"));
        }
    });
    injector.start();

    QTRY_VERIFY_WITH_TIMEOUT(!steps.isEmpty(), 10000);
    QTest::qWait(300);  // a replayed click would have started by now

    QCOMPARE(phase, Injected);
    injector.stop();
    QCOMPARE(steps.size(), 1);
    QCOMPARE(reads, 0);
    QCOMPARE(ServoOffset(rig), 221);
    QCOMPARE(steps.front(), QStringLiteral("OFFSET>WRITE OK"));
    QCOMPARE(f.OFFSET_E->Text(), QStringLiteral("221"));
    QCOMPARE(CountFrames(rig, "read block"), 2);
    QCOMPARE(CountFrames(rig, "write block"), 1);
    QCOMPARE(f.STR1_E->Text(), QStringLiteral("60"));  // the digit went nowhere
    QVERIFY(f.Free->Checked());  // READ would have unchecked it
    QVERIFY(f.isEnabled());

    // The window takes input again once the step is over.
    ClickAsTheWindowSystemDoes(f, *f.OFFSET_INC);
    QTRY_COMPARE_WITH_TIMEOUT(steps.size(), 2, 10000);
    QCOMPARE(steps.back(), QStringLiteral("OFFSET>WRITE OK"));
    QCOMPARE(ServoOffset(rig), 222);
}

void OffsetPanelTest::stepLeavesAHalfTypedEditAlone_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("sliderAfterEnter");
    // Leaving these edits would apply the value to its slider...
    QTest::newRow("limiter angle") << QStringLiteral("UPLIM_A") << QStringLiteral("50") << 8981;
    QTest::newRow("limiter position") << QStringLiteral("LWLIM_E") << QStringLiteral("5000") << 5000;
    QTest::newRow("parameter") << QStringLiteral("STR1_E") << QStringLiteral("33") << 33;
    // ...and these would throw the typed value away.
    QTest::newRow("position") << QStringLiteral("Move_E") << QStringLiteral("8000") << 800;
    QTest::newRow("angle") << QStringLiteral("AGL_E") << QStringLiteral("30") << 839;
}

void OffsetPanelTest::stepLeavesAHalfTypedEditAlone()
{
    QFETCH(QString, edit);
    QFETCH(QString, typed);
    QFETCH(int, sliderAfterEnter);
    WindowRig rig({.servos = {ServoWithOffset(200)}});
    TForm1& f = rig.form();
    rig.Select(1, 0);
    SetCurrentOffset(f, 220);
    ShowActive(f);
    const std::map<QString, std::pair<controls::TEdit*, controls::TScrollBar*>> edits{
            {QStringLiteral("UPLIM_A"), {f.UPLIM_A, f.UPLIM}}, {QStringLiteral("LWLIM_E"), {f.LWLIM_E, f.LWLIM}},
            {QStringLiteral("STR1_E"), {f.STR1_E, f.STR1}},    {QStringLiteral("Move_E"), {f.Move_E, f.Move}},
            {QStringLiteral("AGL_E"), {f.AGL_E, f.Move}},
    };
    const auto [target, slider] = edits.at(edit);
    target->setFocus();
    QCOMPARE(QApplication::focusWidget(), target);
    target->selectAll();
    QTest::keyClicks(target, typed);
    const int sliderBefore = slider->Position();

    QTest::mouseClick(f.OFFSET_INC, Qt::LeftButton);

    QCOMPARE(rig.Status(), QStringLiteral("OFFSET>WRITE OK"));
    QCOMPARE(ServoOffset(rig), 221);
    QCOMPARE(QApplication::focusWidget(), target);
    QCOMPARE(target->Text(), typed);
    QCOMPARE(slider->Position(), sliderBefore);
    QCOMPARE(CountFrames(rig, "position"), 0);

    // The user finishes the value: Enter applies it as ever.
    QTest::keyClick(target, Qt::Key_Return);
    QCOMPARE(slider->Position(), sliderAfterEnter);
}

}  // namespace torvane::ui::panels_test

QTEST_MAIN(torvane::ui::panels_test::OffsetPanelTest)
#include "OffsetPanelTest.moc"
