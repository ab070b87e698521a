// The motion panel's handlers on the real window against the virtual servo:
// what each slider step, typed position or angle, free mode and live value
// puts on the line, and what the window shows afterwards.
#include <QtTest>
#include <qpa/qwindowsysteminterface.h>

#include <algorithm>
#include <cstdlib>

#include "WindowRig.h"
#include "ui/StatusCaption.h"

using namespace torvane;
using namespace torvane::ui;
using test::WindowRig;

namespace {

// Zero is a real target in these tests, the free request, so "nothing sent" needs a value outside
// the targets the rows expect.
constexpr int kNothingSent = -1;
const QString kIdPrompt = StatusCaption(QString::fromUtf8("ＩＤを選択してください"));

// Gives the newest target, not the number sent: a later step that sends nothing leaves the earlier
// value in place. Tests that must prove silence also compare the number of targets or frames.
int LastTarget(const WindowRig& rig)
{
    const std::vector<int> targets = rig.SentTargets();
    return targets.empty() ? kNothingSent : targets.back();
}

// (s - 750) * 27 / 80 rounded half away from zero, by quotient and remainder.
int ExactAngle(int sliderPosition)
{
    // For slider 800 this is 50 * 27 = 1350, which gives quotient 16 and remainder 70; twice 70
    // reaches 80, so the angle becomes 17. Over the slider's 350 to 1150 the numerator stays
    // within -10800 to 10800.
    const int numerator = (sliderPosition - 750) * 27;
    int quotient = numerator / 80;
    const int remainder = numerator % 80;
    // C++ division cuts toward zero and the remainder takes the numerator's sign, hence abs() here
    // and a correction whose direction follows the numerator. Doubling the remainder keeps the
    // test for a half in whole numbers.
    if (2 * std::abs(remainder) >= 80)
        quotient += numerator < 0 ? -1 : 1;
    return quotient;
}

}  // namespace

// Qt Test runs the private slots one after another. Each builds its own WindowRig, so a window,
// virtual servo and trace are never shared between tests or between data rows. Tests act through a
// handler, a widget or a tick, then compare the window with what the servo received.
class MotionPanelTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot ending in _data with the slot of the same name without it: the first
    // fills a table, the second runs once for each row.
    void sliderShowsPositionAndAngle_data();
    void sliderShowsPositionAndAngle();
    void angleOfEverySliderPositionIsExact();
    void scrollCodesOfThePositionSlider_data();
    void scrollCodesOfThePositionSlider();
    void realSliderStepsReachTheServo();
    void dragsAreDroppedWhileBusy();
    void dragsWithoutIdStayPutAndPrompt();
    void typedPositionsAndAngles_data();
    void typedPositionsAndAngles();
    void editsShowTheSliderAgainWhenLeft();
    void freeModeFollowsTheShaftEveryTick();
    void freeWithoutIdUnchecksItself();
    void draggingEndsTheFreeMode();
    void liveStretchAndSpeedReachTheServo();
    void tickFindingATransactionDoesNothing();
    void dragsWorkAgainAfterABitRateError();
    void wheelOverAnySliderChangesAndSendsNothing();
};

// Column names and types must match the QFETCH lines of the test, and each row must stream its
// values in column order.
void MotionPanelTest::sliderShowsPositionAndAngle_data()
{
    QTest::addColumn<int>("slider");
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("angle");
    QTest::newRow("800") << 800 << "8000"
                         << "17°";
    // An exact half: 40 * 27 = 1080 is 13 * 80 + 40, so 13.5 is shown as 14.
    QTest::newRow("790 half up") << 790 << "7900"
                                 << "14°";
    // The mirror of the row above: -13.5 goes away from zero to -14, where rounding halves upward
    // would give -13.
    QTest::newRow("710 half down") << 710 << "7100"
                                   << "-14°";
    QTest::newRow("350") << 350 << "3500"
                         << "-135°";
    QTest::newRow("1150") << 1150 << "11500"
                          << "135°";
    // 27 / 80 is about 0.34, so one step off centre changes the position text but still shows 0°.
    QTest::newRow("751") << 751 << "7510"
                         << "0°";
}

// A position set from code must refresh both edits and put no frame on the line. Other tests rely
// on this when they place a slider first and count frames afterwards.
void MotionPanelTest::sliderShowsPositionAndAngle()
{
    QFETCH(int, slider);
    QFETCH(QString, position);
    QFETCH(QString, angle);
    WindowRig rig({.servoChosen = true});
    TForm1& f = rig.form();
    f.Move->SetPosition(slider);
    QCOMPARE(f.Move_E->Text(), position);
    QCOMPARE(f.AGL_E->Text(), angle);
    QCOMPARE(rig.FramesIn().size(), 0u);
}

// Walks the whole range, both ends included, against whole-number arithmetic, so a rounding slip
// at a single position would be caught.
void MotionPanelTest::angleOfEverySliderPositionIsExact()
{
    WindowRig rig({.servoChosen = true});
    TForm1& f = rig.form();
    for (int s = f.Move->Min(); s <= f.Move->Max(); ++s) {
        f.Move->SetPosition(s);
        QCOMPARE(f.AGL_E->Text(), QString::number(ExactAngle(s)) + QString::fromUtf8("°"));
    }
}

// The target expected is ten times the position passed in, for example 749 gives 7490. End of
// scroll is the exception: it passes the present position and must send nothing.
void MotionPanelTest::scrollCodesOfThePositionSlider_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("passed");
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("slider");
    QTest::newRow("line up") << int(controls::scLineUp) << 749 << 7490 << 749;
    QTest::newRow("line down") << int(controls::scLineDown) << 751 << 7510 << 751;
    QTest::newRow("page up") << int(controls::scPageUp) << 749 << 7490 << 749;
    QTest::newRow("page down") << int(controls::scPageDown) << 751 << 7510 << 751;
    QTest::newRow("thumb released") << int(controls::scPosition) << 800 << 8000 << 800;
    QTest::newRow("thumb tracking") << int(controls::scTrack) << 1000 << 10000 << 1000;
    QTest::newRow("top") << int(controls::scTop) << 350 << 3500 << 350;
    QTest::newRow("bottom") << int(controls::scBottom) << 1150 << 11500 << 1150;
    QTest::newRow("end of scroll") << int(controls::scEndScroll) << 750 << kNothingSent << 750;
}

// Calls the handler directly, so the slider has not moved beforehand; its new position afterwards
// is the handler's own work.
void MotionPanelTest::scrollCodesOfThePositionSlider()
{
    QFETCH(int, code);
    QFETCH(int, passed);
    QFETCH(int, sent);
    QFETCH(int, slider);
    WindowRig rig({.servoChosen = true});
    TForm1& f = rig.form();
    // The handler can write a different position back through this argument, so it gets a copy and
    // the row's value stays available for comparison. An accepted step must leave it unchanged.
    int position = passed;
    f.MoveScrollScroll(f.Move, controls::TScrollCode(code), position);
    QCOMPARE(position, passed);
    QCOMPARE(f.Move->Position(), slider);
    QCOMPARE(LastTarget(rig), sent);
    QVERIFY(!f.Busy);
    if (sent != kNothingSent)
        QCOMPARE(f.Caption(), QString::fromUtf8(kBaseTitle));  // as the transaction left it
}

// Goes through the slider widget instead of calling the handler, so this also covers the
// connection between the two. The slider starts at 750, so a single step gives 751 and target
// 7510.
void MotionPanelTest::realSliderStepsReachTheServo()
{
    WindowRig rig({.servoChosen = true});
    TForm1& f = rig.form();
    f.Move->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(f.Move->Position(), 751);
    QCOMPARE(f.AGL_E->Text(), QString::fromUtf8("0°"));
    QCOMPARE(LastTarget(rig), 7510);

    f.Move->setSliderPosition(800);  // one step of a thumb drag
    QCOMPARE(LastTarget(rig), 8000);
    QCOMPARE(f.Move_E->Text(), QStringLiteral("8000"));
    QCOMPARE(f.AGL_E->Text(), QString::fromUtf8("17°"));
    // Asks the servo for the target it holds, so the frame was not only sent but also taken up.
    QCOMPARE(rig.line().Servo(0).target, 8000);
}

// Busy is set by hand to stand for another drag at work. Every handler must then write the
// slider's old position back into its argument, which keeps the thumb where it was.
void MotionPanelTest::dragsAreDroppedWhileBusy()
{
    WindowRig rig({.servoChosen = true});
    TForm1& f = rig.form();
    f.Stretch->SetPosition(100);
    f.Busy = true;
    // The three handlers share one signature, so one loop can call them through member pointers.
    // For the stretch slider at 100, the step proposes 93 and must come back as 100.
    for (auto [slider, handler] :
         {std::pair{f.Move, &TForm1::MoveScrollScroll}, std::pair{f.Stretch, &TForm1::StretchScroll},
          std::pair{f.Speed, &TForm1::SpeedScroll}}) {
        const int before = slider->Position();
        int position = before - 7;
        (f.*handler)(slider, controls::scTrack, position);
        QCOMPARE(position, before);
        QCOMPARE(slider->Position(), before);
    }
    // A dropped step must leave the flag set, because it belongs to the work still running;
    // clearing it would let the next step in too early.
    QVERIFY(f.Busy);
    QCOMPARE(rig.FramesIn().size(), 0u);

    // With the flag clear the same handler works again, and it must also clear the flag it set for
    // its own run.
    f.Busy = false;
    int position = 50;
    f.StretchScroll(f.Stretch, controls::scTrack, position);
    QVERIFY(!f.Busy);
    QCOMPARE(rig.line().Servo(0).stretch, 50);
}

void MotionPanelTest::dragsWithoutIdStayPutAndPrompt()
{
    WindowRig rig({.servoChosen = true});
    TForm1& f = rig.form();
    // FREE is checked while an ID is still chosen. In the other order FREE could be refused for
    // want of an ID, as freeWithoutIdUnchecksItself shows for a click.
    f.Free->SetChecked(true);
    f.IdNumber->SetItemIndex(0);

    int position = 800;
    f.MoveScrollScroll(f.Move, controls::scTrack, position);
    QCOMPARE(position, 750);
    QCOMPARE(f.Caption(), kIdPrompt);
    QVERIFY(f.Free->Checked());  // the position slider leaves FREE alone without an ID

    position = 10;
    f.SpeedScroll(f.Speed, controls::scTrack, position);
    QCOMPARE(position, 127);
    QVERIFY(!f.Free->Checked());  // stretch and speed uncheck it before the ID check
    QVERIFY(!f.Tch->Enabled());
    QCOMPARE(rig.FramesIn().size(), 0u);
}

// Rows with angleEdit false type into the position edit, the others into the angle edit. The value
// sent may lie beyond the slider's range: the slider then stops at its end, and the edits show the
// slider, not what was typed.
void MotionPanelTest::typedPositionsAndAngles_data()
{
    QTest::addColumn<bool>("angleEdit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("sliderBefore");
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("sliderAfter");
    QTest::addColumn<QString>("positionText");
    QTest::addColumn<QString>("angleText");

    QTest::newRow("7500") << false << "7500" << 800 << 7500 << 750 << "7500"
                          << "0°";
    QTest::newRow("3500") << false << "3500" << 750 << 3500 << 350 << "3500"
                          << "-135°";
    QTest::newRow("11500") << false << "11500" << 750 << 11500 << 1150 << "11500"
                           << "135°";
    // 7505 maps to slider position 750, where the slider already stands. Nothing moves, so neither
    // edit is refreshed: the typed text stays, and the angle keeps its opening "0" without a sign.
    QTest::newRow("7505 keeps its text") << false << "7505" << 750 << 7505 << 750 << "7505"
                                         << "0";
    QTest::newRow("12000 beyond the slider") << false << "12000" << 750 << 12000 << 1150 << "11500"
                                             << "135°";
    QTest::newRow("0 is the free request") << false << "0" << 750 << 0 << 350 << "3500"
                                           << "-135°";
    // A leading $ marks hexadecimal: 1D4C is 4096 + 3328 + 64 + 12 = 7500.
    QTest::newRow("hex $1D4C") << false << "$1D4C" << 800 << 7500 << 750 << "7500"
                               << "0°";
    // Text that is no number falls back to the slider, 760 * 10 = 7600. The slider does not move,
    // so the text stays as typed.
    QTest::newRow("abc resends the slider") << false << "abc" << 760 << 7600 << 760 << "abc"
                                            << "3°";
    QTest::newRow("16383 frame's top") << false << "16383" << 750 << 16383 << 1150 << "11500"
                                       << "135°";
    QTest::newRow("16384 refused") << false << "16384" << 760 << kNothingSent << 760 << "16384"
                                   << "3°";
    QTest::newRow("-1 refused") << false << "-1" << 760 << kNothingSent << 760 << "-1"
                                << "3°";

    // An angle becomes a slider position first: 30 * 80 / 27 is 88.9, rounded to 89, so 750 + 89 =
    // 839 and the target is 8390. Targets from this edit are therefore multiples of ten.
    QTest::newRow("30°") << true << "30" << 750 << 8390 << 839 << "8390"
                         << "30°";
    QTest::newRow("-30°") << true << "-30" << 750 << 6610 << 661 << "6610"
                          << "-30°";
    QTest::newRow("136° beyond the slider") << true << "136" << 750 << 11530 << 1150 << "11500"
                                            << "135°";
    // The fallback here is the slider's rounded angle, not its position: 751 shows 0°, and 0°
    // leads back to 750, so 7500 is sent and not 7510.
    QTest::newRow("12° with its sign is no number") << true << "12°" << 751 << 7500 << 750 << "7500"
                                                    << "0°";
    QTest::newRow("30° again") << true << "30°" << 839 << 8390 << 839 << "8390"
                               << "30°";
    QTest::newRow("abc") << true << "abc" << 839 << 8390 << 839 << "8390"
                         << "abc";
    QTest::newRow("299° frame's last angle") << true << "299" << 750 << 16360 << 1150 << "11500"
                                             << "135°";
    // 300 * 80 / 27 rounds to 889, which makes 16390, above the 16383 that the position rows
    // accept as the highest target. 299 gives 16360 and still fits.
    QTest::newRow("300° refused") << true << "300" << 760 << kNothingSent << 760 << "7600"
                                  << "300";
    QTest::newRow("-254° refused") << true << "-254" << 760 << kNothingSent << 760 << "7600"
                                   << "-254";
    // -253 * 80 / 27 rounds to -750, exactly position 0, which is sent. One degree less gives -753
    // and a negative target, which is refused.
    QTest::newRow("-253° is position 0") << true << "-253" << 760 << 0 << 350 << "3500"
                                         << "-135°";
    // Checks that a huge angle is refused and does not wrap round to a target that looks valid.
    QTest::newRow("int32 max refused") << true << "2147483647" << 760 << kNothingSent << 760 << "7600"
                                       << "2147483647";
}

void MotionPanelTest::typedPositionsAndAngles()
{
    QFETCH(bool, angleEdit);
    QFETCH(QString, typed);
    QFETCH(int, sliderBefore);
    QFETCH(int, sent);
    QFETCH(int, sliderAfter);
    QFETCH(QString, positionText);
    QFETCH(QString, angleText);
    WindowRig rig({.servoChosen = true});
    TForm1& f = rig.form();
    f.Move->SetPosition(sliderBefore);
    // FREE is on before each row, so the check after Return shows that typing ends the free mode
    // even when the value itself is refused.
    f.Free->SetChecked(true);
    controls::TEdit* edit = angleEdit ? f.AGL_E : f.Move_E;
    edit->SetText(typed);
    QTest::keyClick(edit, Qt::Key_Return);

    QVERIFY(!f.Free->Checked());
    QCOMPARE(LastTarget(rig), sent);
    // The count does what LastTarget cannot: a refused value sends no target at all, and an
    // accepted one exactly one, with no free request beside it.
    QCOMPARE(rig.SentTargets().size(), sent == kNothingSent ? 0u : 1u);
    QCOMPARE(f.Move->Position(), sliderAfter);
    QCOMPARE(f.Move_E->Text(), positionText);
    QCOMPARE(f.AGL_E->Text(), angleText);
}

// Leaving an edit puts the slider's value back, so 7505 turns into 7500. The angle edit drops its
// degree sign on entry, since "30°" would not read as a number, and regains it on exit.
void MotionPanelTest::editsShowTheSliderAgainWhenLeft()
{
    WindowRig rig({.servoChosen = true});
    TForm1& f = rig.form();
    f.Move_E->SetText(QStringLiteral("7505"));
    QTest::keyClick(f.Move_E, Qt::Key_Return);
    f.Move_EExit(f.Move_E);
    QCOMPARE(f.Move_E->Text(), QStringLiteral("7500"));

    f.Move->SetPosition(839);
    f.AGL_EEnter(f.AGL_E);
    QCOMPARE(f.AGL_E->Text(), QStringLiteral("30"));
    f.AGL_EExit(f.AGL_E);
    QCOMPARE(f.AGL_E->Text(), QString::fromUtf8("30°"));
    // The only target is the one sent by Return; entering and leaving the edits sent nothing.
    QCOMPARE(rig.SentTargets(), std::vector<int>{7505});
}

void MotionPanelTest::freeModeFollowsTheShaftEveryTick()
{
    WindowRig rig({.servoChosen = true});
    TForm1& f = rig.form();
    rig.line().SetPosition(0, 8003);  // turned by hand before the free mode starts
    struct Shown {
        int slider;
        QString position;
        QString angle;
    };
    std::vector<Shown> afterTicks;
    // The window's own tick handler is kept and called first by the wrapper, so each record holds
    // what the window shows right after one tick.
    const controls::TNotifyEvent tick = f.Tch->OnTimer;
    f.Tch->OnTimer = [&](QObject* sender) {
        tick(sender);
        afterTicks.push_back({f.Move->Position(), f.Move_E->Text(), f.AGL_E->Text()});
    };

    f.Free->click();
    QVERIFY(f.Free->Checked());
    QVERIFY(f.Tch->Enabled());
    QCOMPARE(f.Tch->Interval(), 100);
    // Runs the event loop so that the timer can fire; six ticks at 100 ms take well under the 5 s
    // limit.
    QTRY_VERIFY_WITH_TIMEOUT(afterTicks.size() >= 6, 5000);
    f.Free->click();
    QVERIFY(!f.Tch->Enabled());

    QCOMPARE(afterTicks.front().position, QStringLiteral("8000"));
    QCOMPARE(afterTicks.front().angle, QString::fromUtf8("17°"));
    const std::vector<int> answered = rig.AnsweredPositions();
    // Equal counts mean one answered position for each tick, which lets the loop below match them
    // by index.
    QCOMPARE(answered.size(), afterTicks.size());
    // The slider shows a tenth of the answered position, cut to a whole number and held within its
    // range: 8003 gives 800.
    for (std::size_t i = 0; i < answered.size(); ++i)
        QCOMPARE(afterTicks[i].slider, std::clamp(answered[i] / 10, 350, 1150));
    // Without some movement of the shaft, a window stuck at its first reading would pass the loop
    // above.
    QVERIFY(std::any_of(answered.begin(), answered.end(), [](int p) { return p != 8003; }));  // it drifted
    for (int target : rig.SentTargets())
        QCOMPARE(target, 0);

    // The wait spans three timer periods, so a free mode still running would add frames.
    const std::size_t frames = rig.FramesIn().size();
    QTest::qWait(350);
    QCOMPARE(rig.FramesIn().size(), frames);
}

void MotionPanelTest::freeWithoutIdUnchecksItself()
{
    WindowRig rig({.servoChosen = true});
    TForm1& f = rig.form();
    f.IdNumber->SetItemIndex(0);
    f.Free->click();
    QVERIFY(!f.Free->Checked());
    QVERIFY(!f.Tch->Enabled());
    QCOMPARE(f.Caption(), kIdPrompt);
    // Long enough for two ticks, had the timer been left running.
    QTest::qWait(250);
    QCOMPARE(rig.FramesIn().size(), 0u);
}

void MotionPanelTest::draggingEndsTheFreeMode()
{
    WindowRig rig({.servoChosen = true});
    TForm1& f = rig.form();
    f.Free->click();
    // Waits for a first free request, so the drag below interrupts a mode that is really running.
    QTRY_VERIFY_WITH_TIMEOUT(!rig.SentTargets().empty(), 5000);
    f.Move->setSliderPosition(900);
    QVERIFY(!f.Free->Checked());
    QVERIFY(!f.Tch->Enabled());
    QCOMPARE(LastTarget(rig), 9000);
    // A tick still to come would send 0 and replace 9000 as the last target.
    QTest::qWait(250);
    QCOMPARE(LastTarget(rig), 9000);
}

void MotionPanelTest::liveStretchAndSpeedReachTheServo()
{
    WindowRig rig({.servoChosen = true});
    TForm1& f = rig.form();

    f.Stretch->setSliderPosition(0);  // a thumb drag to the left end sends 0
    QCOMPARE(rig.line().Servo(0).stretch, 0);
    QCOMPARE(f.Stretch_E->Text(), QStringLiteral("0"));

    f.Speed->triggerAction(QAbstractSlider::SliderSingleStepSub);  // arrows send nothing
    QCOMPARE(f.Speed->Position(), 126);
    QCOMPARE(f.Speed_E->Text(), QStringLiteral("126"));
    // The one frame is the stretch write above; the arrow step moved the speed slider and its text
    // without adding another.
    QCOMPARE(rig.FramesIn().size(), 1u);

    struct Typed {
        controls::TEdit* edit;
        controls::TScrollBar* slider;
        const char* text;
        int sent;
        int sliderAfter;
        const char* shown;
    };
    // The cases share one window and run in order, each starting from the slider the last one
    // left. Typed numbers are held to 1 to 127, so a typed 0 gives 1 although a drag can send 0.
    // "x40" is hexadecimal 64, and "fast" leaves 64 in place.
    const Typed cases[] = {
            {f.Stretch_E, f.Stretch, "0", 1, 1, "1"},
            {f.Stretch_E, f.Stretch, "127", 127, 127, "127"},
            {f.Stretch_E, f.Stretch, "200", 127, 127, "200"},  // the slider did not move
            {f.Speed_E, f.Speed, "-5", 1, 1, "1"},
            {f.Speed_E, f.Speed, "x40", 64, 64, "64"},
            {f.Speed_E, f.Speed, "fast", 64, 64, "fast"},
    };
    f.Free->click();
    for (const Typed& c : cases) {
        c.edit->SetText(QString::fromLatin1(c.text));
        QTest::keyClick(c.edit, Qt::Key_Return);
        const sim::ServoState servo = rig.line().Servo(0);
        QCOMPARE(c.edit == f.Stretch_E ? servo.stretch : servo.speed, c.sent);
        QCOMPARE(c.slider->Position(), c.sliderAfter);
        QCOMPARE(c.edit->Text(), QString::fromLatin1(c.shown));
    }
    QVERIFY(f.Free->Checked());  // the edits leave the free mode on
    QVERIFY(f.Tch->Enabled());
}

void MotionPanelTest::tickFindingATransactionDoesNothing()
{
    WindowRig rig({.servoChosen = true});
    TForm1& f = rig.form();
    f.Free->click();
    QTRY_VERIFY_WITH_TIMEOUT(rig.SentTargets().size() >= 2, 5000);

    rig.line().SetFault(sim::Fault::NoAnswer);
    // Drops the follow traffic so far, so the frame count below covers only what happens from here
    // on.
    rig.line().ClearTrace();
    int ticksDuringTheWait = 0;
    const controls::TNotifyEvent tick = f.Tch->OnTimer;
    f.Tch->OnTimer = [&](QObject* sender) {
        // Adds one when the tick finds a transaction running. It is read before the window's
        // handler is called, so it is the state the tick met.
        ticksDuringTheWait += f.InTransaction();
        tick(sender);
    };
    f.Speed_E->SetText(QStringLiteral("50"));
    QTest::keyClick(f.Speed_E, Qt::Key_Return);  // waits out the receive time-out

    // Proves that ticks did fire during the wait; without them the single frame checked next would
    // say nothing about skipping.
    QVERIFY(ticksDuringTheWait >= 5);
    QCOMPARE(rig.FramesIn().size(), 1u);  // the speed write alone
    QCOMPARE(f.Caption(), QString::fromUtf8(kBaseTitle));
    QVERIFY(f.Tch->Enabled());
    rig.line().SetFault(sim::Fault::None);
    // The follow requests must come back by themselves, with no new click on FREE.
    QTRY_VERIFY_WITH_TIMEOUT(!rig.SentTargets().empty(), 5000);
}

void MotionPanelTest::dragsWorkAgainAfterABitRateError()
{
    WindowRig rig({.servoChosen = true});
    TForm1& f = rig.form();
    rig.line().Unplug();  // the port's device is gone: setting its bit rate fails
    // Each failed drag must clear Busy. If the first left it set, the next two would be dropped
    // before reaching the port, and their error boxes would be missing from the count below.
    for (controls::TScrollBar* slider : {f.Move, f.Stretch, f.Speed}) {
        slider->setSliderPosition(slider->Position() - 10);
        QVERIFY(!f.Busy);
    }
    QCOMPARE(rig.dialogs().boxes.size() + rig.dialogs().messages.size(), std::size_t{3});  // each error shown in a box

    rig.line().Replug();
    // Must come after Replug and before the drag, which then has to reach the servo again.
    f.CommPortCloseUp(f.CommPort);
    f.Move->setSliderPosition(800);
    QCOMPARE(LastTarget(rig), 8000);
}

// The wheel turned over each slider of the window, as the window system
// delivers it, while the free mode runs: no slider moves, FREE stays on, and
// the line carries the follow ticks' free requests alone.
void MotionPanelTest::wheelOverAnySliderChangesAndSendsNothing()
{
    WindowRig rig({.servoChosen = true});
    TForm1& f = rig.form();
    f.show();
    // The wheel events below are addressed to the native window, so it has to exist and be exposed
    // first.
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    const std::pair<controls::TScrollBar*, const char*> sliders[] = {
            {f.Move, "Move"}, {f.Stretch, "Stretch"}, {f.Speed, "Speed"}, {f.STR1, "STR1"},   {f.SPD1, "SPD1"},
            {f.TMP, "TMP"},   {f.CUR, "CUR"},         {f.PUNCH, "PUNCH"}, {f.DBAND, "DBAND"}, {f.DUMP, "DUMP"},
            {f.SAF, "SAF"},   {f.UPLIM, "UPLIM"},     {f.LWLIM, "LWLIM"},
    };
    // None left out (the drop-down lists' own scroll bars are not the window's sliders).
    const QList<QScrollBar*> bars = f.findChildren<QScrollBar*>();
    // Counts the window's sliders by type and compares with the list, so a slider added to the
    // window but not to the list fails here.
    QCOMPARE(std::count_if(bars.begin(), bars.end(),
                           [](QScrollBar* bar) { return dynamic_cast<controls::TScrollBar*>(bar) != nullptr; }),
             std::ssize(sliders));
    // Every slider away from both ends, so a turn either way would show.
    for (const auto& [slider, name] : sliders)
        slider->SetPosition((slider->Min() + slider->Max()) / 2);
    const sim::ServoState servoBefore = rig.line().Servo(0);
    f.Free->click();
    QVERIFY(f.Tch->Enabled());

    // In Qt's units 120 is one notch of a common wheel: one notch each way, one sideways, and ten
    // at once.
    const QPoint turns[] = {{0, -120}, {0, 120}, {120, 0}, {0, -1200}};
    for (const auto& [slider, name] : sliders) {
        const int before = slider->Position();
        const QPoint local = slider->mapTo(&f, slider->rect().center());
        for (const QPoint& turn : turns) {
            // Handing the event to the window system interface lets Qt choose the receiving
            // widget, as with a real wheel. The pixel delta is left empty; the turn is the angle
            // delta.
            QWindowSystemInterface::handleWheelEvent(f.windowHandle(), QPointF(local), QPointF(f.mapToGlobal(local)),
                                                     QPoint(), turn);
            // Lets the event be delivered before the check. Over 13 sliders and 4 turns these
            // waits add up to more than a second, room for several follow ticks.
            QTest::qWait(20);
            QVERIFY2(slider->Position() == before, name);
            QVERIFY2(f.Free->Checked(), name);
        }
    }
    // Free mode ends before the counting, so no tick can add a frame between the readings compared
    // below.
    f.Free->click();

    const std::vector<int> targets = rig.SentTargets();
    QVERIFY(!targets.empty());  // the follow ticks went on
    // As many frames as targets means no other kind of command went out, and the next check
    // requires each target to be 0.
    QCOMPARE(rig.FramesIn().size(), targets.size());
    QVERIFY(std::all_of(targets.begin(), targets.end(), [](int target) { return target == 0; }));
    QCOMPARE(rig.line().Servo(0).stretch, servoBefore.stretch);
    QCOMPARE(rig.line().Servo(0).speed, servoBefore.speed);
}

// Supplies main() with the application object the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(MotionPanelTest)
#include "MotionPanelTest.moc"
