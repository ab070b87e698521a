// One transaction at a time under load: follow mode on while the user clicks
// READ, steps the offset, types into the speed edit and drags sliders. Input
// is injected as the window system delivers it (asynchronously, from a timer
// that fires while a transaction waits), so Qt holds it back until the
// transaction ends; QTest's synchronous clicks would bypass that. Input made
// while an offset step has the window disabled is dropped, not held.
#include <QStyle>
#include <QStyleOptionSlider>
#include <QtTest>

#include <chrono>
#include <functional>
#include <algorithm>
#include <string>
#include <vector>

#include "WindowRig.h"
#include "WindowSystemInput.h"

using namespace torvane;
using namespace torvane::ui;
using test::WindowRig;
using namespace std::chrono_literals;

namespace {

void InjectMouse(QWidget* target, QPoint at, QEvent::Type type, Qt::MouseButtons buttons, Qt::MouseButton button)
{
    test::MouseAsTheWindowSystemDoes(*target, at, type, buttons, button);
}

void InjectClick(QWidget* target) { test::ClickAsTheWindowSystemDoes(*target->window(), *target); }

void InjectEnter(QWidget* edit)
{
    InjectClick(edit);  // gives it the focus first
    test::TypeAsTheWindowSystemDoes(*edit->window(), Qt::Key_Return, QStringLiteral("\r"));
}

QPoint ThumbCentre(const QScrollBar* bar)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.state |= QStyle::State_Horizontal;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar).center();
}

// Press on the thumb where it is now, four moves to the left, release: all
// queued at once. Should the thumb move before the press is delivered, the
// press lands on the track and pages instead.
void InjectDrag(QScrollBar* bar)
{
    const QPoint start = ThumbCentre(bar);
    InjectMouse(bar, start, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    for (int step = 1; step <= 4; ++step)
        InjectMouse(bar, start - QPoint(5 * step, 0), QEvent::MouseMove, Qt::LeftButton, Qt::NoButton);
    InjectMouse(bar, start - QPoint(20, 0), QEvent::MouseButtonRelease, Qt::NoButton, Qt::LeftButton);
}

using std::chrono::steady_clock;

// Long enough for the script on a busy machine under a sanitizer; short of
// ctest's time-out, so a stalled script fails with a message of its own.
constexpr auto kScriptDeadline = 40s;

// When an input goes in.
enum class When {
    Idle,  // nothing runs: no transaction, no drag
    Waiting,  // a transaction waits for its answer; the window takes input
    Disabled,  // a transaction of an offset step waits: the window is disabled
    // A transaction waits, every earlier named action has run and no drag is
    // busy. A drag's message processing runs all input already waiting (other
    // drags meet Busy and are dropped), so a drag that must send needs a batch
    // of its own.
    WaitingAlone,
};

struct Action {
    std::string name;  // the handler it must run, once, in this order; empty: none counted
    When when;
    std::function<void()> inject;
};

std::string Joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return "[" + text + "]";
}

std::size_t NamedBefore(const std::vector<Action>& script, std::size_t index)
{
    return static_cast<std::size_t>(std::count_if(script.begin(), script.begin() + static_cast<std::ptrdiff_t>(index),
                                                  [](const Action& action) { return !action.name.empty(); }));
}

// Every frame the servo receives comes after the answer to the frame before
// it, or after the host gave up waiting (its receive time-out); nothing is
// dropped by the servo's frame parser.
void VerifyOneTransactionAtATime(const std::vector<sim::TraceEntry>& trace)
{
    bool answerPending = false;
    std::chrono::steady_clock::time_point lastFrame;
    for (const sim::TraceEntry& entry : trace) {
        QVERIFY2(entry.kind != sim::TraceKind::Dropped, sim::HexBytes(entry.bytes).c_str());
        if (entry.kind == sim::TraceKind::FrameIn) {
            QVERIFY2(!answerPending || entry.time - lastFrame >= 1000ms, entry.meaning.c_str());
            answerPending = true;
            lastFrame = entry.time;
        } else if (entry.kind == sim::TraceKind::AnswerOut) {
            answerPending = false;
        }
    }
}

}  // namespace

class MotionUnderLoadTest : public QObject {
    Q_OBJECT

private slots:
    void deferredInputRunsAfterEachTransaction();
};

void MotionUnderLoadTest::deferredInputRunsAfterEachTransaction()
{
    // A servo that takes 15 ms to answer: every transaction, a follow tick's
    // too, waits long enough for input to be put in during it.
    WindowRig rig({.answerDelay = 15ms, .servoChosen = true});
    TForm1& f = rig.form();
    // READ reads the live stretch into its slider before a drag held back
    // during READ arrives: the same value leaves the thumb where the drag
    // was aimed.
    rig.line().SetStretch(0, f.Stretch->Position());
    f.show();
    f.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f));

    // Which user handlers ran, in order, and whether any found a transaction waiting.
    std::vector<std::string> ran;
    int insideTransaction = 0;
    int ticksFindingATransaction = 0;
    int moveSteps = 0;
    int stretchTrackingSteps = 0;
    auto record = [&](const std::string& name) {
        insideTransaction += f.InTransaction();
        ran.push_back(name);
    };
    auto wrapClick = [&](controls::TNotifyEvent& event, const std::string& name) {
        event = [&record, name, original = event](QObject* sender) {
            record(name);
            original(sender);
        };
    };
    wrapClick(f.READ_BTN->OnClick, "READ");
    wrapClick(f.OFFSET_INC->OnClick, "OFFSET_INC");
    wrapClick(f.OFFSET_DEC->OnClick, "OFFSET_DEC");
    f.Speed_E->OnKeyDown = [&, original = f.Speed_E->OnKeyDown](QObject* sender, controls::Word& key,
                                                                Qt::KeyboardModifiers shift) {
        if (key == 13)
            record("Speed_E Enter");
        original(sender, key, shift);
    };
    f.Move->OnScroll = [&, original = f.Move->OnScroll](QObject* sender, controls::TScrollCode code, int& position) {
        insideTransaction += f.InTransaction();
        moveSteps += code != controls::scEndScroll;
        original(sender, code, position);
    };
    f.Stretch->OnScroll = [&, original = f.Stretch->OnScroll](QObject* sender, controls::TScrollCode code,
                                                              int& position) {
        insideTransaction += f.InTransaction();
        stretchTrackingSteps += code == controls::scTrack;
        original(sender, code, position);
    };
    f.Free->OnClick = [&, original = f.Free->OnClick](QObject* sender) {
        insideTransaction += f.InTransaction();
        original(sender);
    };
    f.Tch->OnTimer = [&, original = f.Tch->OnTimer](QObject* sender) {
        ticksFindingATransaction += f.InTransaction();
        original(sender);
    };

    const std::vector<Action> script{
            {"", When::Idle, [&] { InjectClick(f.Free); }},
            {"OFFSET_INC", When::Waiting, [&] { InjectClick(f.OFFSET_INC); }},  // during a follow tick
            {"", When::Disabled, [&] { InjectClick(f.OFFSET_INC); }},  // these during the step,
            {"", When::Disabled, [&] { InjectClick(f.READ_BTN); }},  // all dropped
            {"", When::Disabled, [&] { InjectDrag(f.Stretch); }},
            {"", When::Disabled, [&] { InjectEnter(f.Speed_E); }},
            {"READ", When::Waiting, [&] { InjectClick(f.READ_BTN); }},  // during a follow tick
            {"", When::Waiting, [&] { InjectDrag(f.Stretch); }},  // these during READ's block
            {"", When::Waiting, [&] { InjectClick(f.Free); }},  // read; the drag's thumb
            {"Speed_E Enter", When::Waiting, [&] { InjectEnter(f.Speed_E); }},  // stays put until READ ends
            {"", When::WaitingAlone, [&] { InjectDrag(f.Move); }},
            {"", When::Idle, [&] { InjectClick(f.Free); }},
            {"OFFSET_DEC", When::Waiting, [&] { InjectClick(f.OFFSET_DEC); }},
            {"READ", When::Waiting, [&] { InjectClick(f.READ_BTN); }},
    };
    std::vector<std::string> expected;
    for (const Action& action : script)
        if (!action.name.empty())
            expected.push_back(action.name);

    std::size_t next = 0;
    int injectedDuringTransactions = 0;
    auto lastInjection = steady_clock::now();
    auto due = [&](const Action& action) {
        if (steady_clock::now() - lastInjection < 60ms)
            return false;
        switch (action.when) {
        case When::Idle:
            return !f.InTransaction() && !f.Busy;
        case When::Waiting:
            return f.InTransaction() && f.isEnabled();
        case When::Disabled:
            return f.InTransaction() && !f.isEnabled();
        case When::WaitingAlone:
            return f.InTransaction() && f.isEnabled() && !f.Busy && ran.size() == NamedBefore(script, next);
        }
        return false;
    };
    QTimer injector;
    injector.setTimerType(Qt::PreciseTimer);
    injector.setInterval(1);
    QObject::connect(&injector, &QTimer::timeout, [&] {
        if (next == script.size() || !due(script[next]))
            return;
        injectedDuringTransactions += f.InTransaction();
        script[next++].inject();
        lastInjection = steady_clock::now();
    });
    injector.start();

    // On a steady clock: should the hold-off break, handlers nest in each
    // other's waits and the script stalls, and every one of QTRY's steps takes
    // as long as the handlers it runs.
    const auto deadline = steady_clock::now() + kScriptDeadline;
    while (next < script.size() || ran.size() < expected.size() || f.InTransaction()) {
        if (steady_clock::now() > deadline) {
            injector.stop();
            QFAIL(qPrintable(QStringLiteral("the script stalled: %1 of %2 inputs put in, handlers run %3 of %4%5")
                                     .arg(next)
                                     .arg(script.size())
                                     .arg(QString::fromStdString(Joined(ran)), QString::fromStdString(Joined(expected)),
                                          f.InTransaction() ? QStringLiteral(", a transaction waits") : QString())));
        }
        QTest::qWait(10);
    }
    injector.stop();
    QTest::qWait(300);  // follow mode runs on for a few ticks
    f.Free->SetChecked(false);

    // No click lost, each in its turn, none dropped but those made during a step.
    QCOMPARE(QString::fromStdString(Joined(ran)), QString::fromStdString(Joined(expected)));
    QCOMPARE(insideTransaction, 0);
    QCOMPARE(injectedDuringTransactions,
             std::count_if(script.begin(), script.end(), [](const Action& a) { return a.when != When::Idle; }));
    QVERIFY(ticksFindingATransaction > 0);  // ticks did fall due inside transactions
    QVERIFY(moveSteps > 0);
    QVERIFY(stretchTrackingSteps > 0);
    QVERIFY(rig.dialogs().boxes.empty() && rig.dialogs().messages.isEmpty());

    const std::vector<sim::TraceEntry> trace = rig.line().Trace();
    auto framesNamed = [&](const std::string& prefix) {
        return std::count_if(trace.begin(), trace.end(), [&](const sim::TraceEntry& entry) {
            return entry.kind == sim::TraceKind::FrameIn && entry.meaning.rfind(prefix, 0) == 0;
        });
    };
    QVERIFY(framesNamed("free request") >= 3);  // follow ticks and the two READs
    QVERIFY(framesNamed("position") >= 1);  // the drag
    QCOMPARE(framesNamed("read block"), 8);  // two reads each for two READs and two offset steps
    QCOMPARE(framesNamed("write block"), 2);
    QCOMPARE(framesNamed("write speed"), 1);
    QVERIFY(framesNamed("write stretch") >= 1);
    VerifyOneTransactionAtATime(trace);
}

QTEST_MAIN(MotionUnderLoadTest)
#include "MotionUnderLoadTest.moc"
