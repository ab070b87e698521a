// How the controls react to changes made from code and to the user, as the
// handlers rely on: scroll bar, check box, radio pairs, drop-down lists,
// edits, speed buttons, the timer, closing, and the exception guard.
#include <QAbstractItemView>
#include <QApplication>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <QtTest>

#include <stdexcept>

#include "WindowTestSupport.h"
#include "ui/controls/Buttons.h"
#include "ui/controls/CheckBox.h"
#include "ui/controls/ComboBox.h"
#include "ui/controls/Edit.h"
#include "ui/controls/ScrollBar.h"
#include "ui/controls/StaticControls.h"
#include "ui/controls/Timer.h"

using namespace torvane::ui;
using namespace torvane::ui::controls;

namespace {

// A shown, active top-level window holding the controls under test.
struct Host {
    Host()
    {
        window.resize(300, 200);
        window.show();
        QApplication::setActiveWindow(&window);
    }
    // Controls created on the stack after a Host are destroyed before it and leave its child list
    // by themselves. Those created with new belong to this window and are deleted with it.
    QWidget window;
};

// The style works out the arrow's rectangle from the option, so the option has to mirror the bar's
// range, position and orientation. The result is in the bar's own coordinates, which is what
// QTest::mouseClick expects.
QPoint ArrowPoint(TScrollBar& bar, QStyle::SubControl arrow)
{
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, arrow, &bar).center();
}

}  // namespace

// The class has no data members, so the slots share no controls or counters and each one sets up
// what it needs.
class ControlReactionsTest : public QObject {
    Q_OBJECT

private slots:
    void scrollBarPositionFromCodeClampsAndFiresChangeOnlyOnChange();
    void scrollBarUserStepsGoThroughOnScrollFirst();
    void scrollBarHandlerCanCancelOrRedirectAStep();
    void scrollBarTakesNoWheelInput_data();
    void scrollBarTakesNoWheelInput();
    void checkBoxFiresClickOnlyOnAChangeOfState();
    void radioButtonUnchecksOnlyItsPartner();
    void dropDownIndexOutsideTheListClearsTheSelection();
    void dropDownFiresOnEveryOpenAndClose();
    void editEventsFollowFocusAndKeys();
    void speedButtonTakesNoFocusButAPanelCan();
    void timerTicksWhileEnabledAndSurvivesAnException();
    void exceptionLeavingAHandlerIsShownAndTheWindowStaysUsable();
    void exitButtonClosesThroughTheCloseQuery();
};

void ControlReactionsTest::scrollBarPositionFromCodeClampsAndFiresChangeOnlyOnChange()
{
    Host host;
    TScrollBar bar(&host.window);
    bar.SetRange(10, 20);
    bar.SetPosition(15);
    int changes = 0;
    int scrolls = 0;
    bar.OnChange = [&](TObject* sender) {
        ++changes;
        QCOMPARE(sender, &bar);
    };
    bar.OnScroll = [&](TObject*, TScrollCode, int&) { ++scrolls; };
    // Each step is the position set, the position expected and the running total of changes.
    // Setting 99 stops at 20 and counts once; 25 then stops at 20 again, where the bar already is,
    // so the total stays at 1.
    const std::tuple<int, int, int> steps[] = {{15, 15, 0}, {99, 20, 1}, {25, 20, 1}, {-3, 10, 2}, {12, 12, 3}};
    for (auto [set, position, totalChanges] : steps) {
        bar.SetPosition(set);
        QCOMPARE(bar.Position(), position);
        QCOMPARE(changes, totalChanges);
    }
    // OnScroll belongs to the user's actions: setting the position from code must not call it.
    QCOMPARE(scrolls, 0);
}

void ControlReactionsTest::scrollBarUserStepsGoThroughOnScrollFirst()
{
    Host host;
    TScrollBar bar(&host.window);
    // The arrow's place is worked out from the bar's size, so the size has to be set before the
    // click.
    bar.setGeometry(0, 0, 118, 18);
    bar.SetRange(0, 100);
    bar.SetPosition(50);
    std::vector<std::pair<int, int>> scrolls;  // code, position passed
    std::vector<int> changes;  // position seen by OnChange
    std::vector<int> before;  // position while OnScroll runs
    // Records both the position proposed to the handler and the one the bar still has. The
    // difference between them shows that OnScroll runs before the bar moves.
    bar.OnScroll = [&](TObject*, TScrollCode code, int& pos) {
        scrolls.emplace_back(code, pos);
        before.push_back(bar.Position());
    };
    bar.OnChange = [&](TObject*) { changes.push_back(bar.Position()); };

    QTest::mouseClick(&bar, Qt::LeftButton, {}, ArrowPoint(bar, QStyle::SC_ScrollBarAddLine));
    QCOMPARE(bar.Position(), 51);
    // One click on the arrow gives two notifications: the step, offered while the bar is still at
    // 50, and the end of the scroll, when it is already at 51. OnChange runs only once.
    QCOMPARE(scrolls, (std::vector<std::pair<int, int>>{{scLineDown, 51}, {scEndScroll, 51}}));
    QCOMPARE(changes, std::vector<int>{51});
    QCOMPARE(before, (std::vector<int>{50, 51}));

    scrolls.clear();
    // Each action starts where the one before it ended: 51, 50, 51, 50, 100 and finally 0. A page
    // moves by one here, the same as a line.
    const std::pair<QAbstractSlider::SliderAction, std::pair<int, int>> actions[] = {
            {QAbstractSlider::SliderSingleStepSub, {scLineUp, 50}},
            {QAbstractSlider::SliderPageStepAdd, {scPageDown, 51}},
            {QAbstractSlider::SliderPageStepSub, {scPageUp, 50}},
            {QAbstractSlider::SliderToMaximum, {scBottom, 100}},
            {QAbstractSlider::SliderToMinimum, {scTop, 0}},
    };
    for (const auto& [action, expected] : actions) {
        scrolls.clear();
        before.clear();
        const int previous = bar.Position();
        // An action triggered directly has no mouse release, so only the step itself is reported
        // and no scEndScroll follows.
        bar.triggerAction(action);
        QCOMPARE(scrolls.size(), std::size_t{1});
        QCOMPARE(scrolls[0], expected);
        QCOMPARE(before, std::vector<int>{previous});
        QCOMPARE(bar.Position(), expected.second);
    }
    // Dragging the thumb: tracking steps, then the release position, then the end.
    scrolls.clear();
    bar.setSliderDown(true);
    bar.setSliderPosition(30);
    bar.setSliderDown(false);
    // Only the first and last notifications are fixed; how many come in between is left open.
    QVERIFY(scrolls.size() >= 2);
    QCOMPARE(scrolls.front(), (std::pair<int, int>{scTrack, 30}));
    QCOMPARE(scrolls.back(), (std::pair<int, int>{scPosition, 30}));
    QCOMPARE(bar.Position(), 30);
}

void ControlReactionsTest::scrollBarHandlerCanCancelOrRedirectAStep()
{
    Host host;
    TScrollBar bar(&host.window);
    bar.SetRange(0, 100);
    bar.SetPosition(50);
    int changes = 0;
    bar.OnChange = [&](TObject*) { ++changes; };
    // `pos` is passed by reference and is where the bar will go. Writing the current position back
    // cancels the step, so OnChange stays silent.
    bar.OnScroll = [&](TObject*, TScrollCode, int& pos) { pos = bar.Position(); };
    bar.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(bar.Position(), 50);
    QCOMPARE(changes, 0);
    // A position chosen by the handler is held to the range like one set from code: 500 ends at
    // 100, with a single change.
    bar.OnScroll = [&](TObject*, TScrollCode, int& pos) { pos = 500; };
    bar.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(bar.Position(), 100);
    QCOMPARE(changes, 1);
}

void ControlReactionsTest::scrollBarTakesNoWheelInput_data()
{
    // Qt gives angleDelta in eighths of a degree, with 120 for one notch of a common wheel.
    // Touchpads may add pixelDelta, so one row fills in both.
    QTest::addColumn<QPoint>("angleDelta");
    QTest::addColumn<QPoint>("pixelDelta");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("one notch away") << QPoint(0, -120) << QPoint() << Qt::KeyboardModifiers();
    QTest::newRow("one notch towards") << QPoint(0, 120) << QPoint() << Qt::KeyboardModifiers();
    QTest::newRow("sideways") << QPoint(120, 0) << QPoint() << Qt::KeyboardModifiers();
    QTest::newRow("a fast spin") << QPoint(0, -1200) << QPoint() << Qt::KeyboardModifiers();
    QTest::newRow("touchpad pixels") << QPoint(0, -24) << QPoint(0, -40) << Qt::KeyboardModifiers();
    QTest::newRow("with Shift") << QPoint(0, -120) << QPoint() << Qt::KeyboardModifiers(Qt::ShiftModifier);
    QTest::newRow("with Ctrl") << QPoint(0, -120) << QPoint() << Qt::KeyboardModifiers(Qt::ControlModifier);
}

void ControlReactionsTest::scrollBarTakesNoWheelInput()
{
    QFETCH(QPoint, angleDelta);
    QFETCH(QPoint, pixelDelta);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    Host host;
    TScrollBar bar(&host.window);
    bar.setGeometry(0, 0, 118, 18);
    bar.SetRange(0, 100);
    bar.SetPosition(50);
    int scrolls = 0;
    int changes = 0;
    bar.OnScroll = [&](TObject*, TScrollCode, int&) { ++scrolls; };
    bar.OnChange = [&](TObject*) { ++changes; };

    const QPointF at(59, 9);
    // The event is built by hand and sent directly, so delivery is finished when sendEvent()
    // returns and the accepted flag can be read from this same object.
    QWheelEvent wheel(at, bar.mapToGlobal(at), pixelDelta, angleDelta, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(&bar, &wheel);

    QCOMPARE(bar.Position(), 50);
    // A slider can have a position that differs from its value while it is being moved, so both
    // are checked.
    QCOMPARE(bar.sliderPosition(), 50);
    QCOMPARE(scrolls, 0);
    QCOMPARE(changes, 0);
    QVERIFY(!wheel.isAccepted());  // left to the parent, as by a control that takes no wheel
}

void ControlReactionsTest::checkBoxFiresClickOnlyOnAChangeOfState()
{
    Host host;
    TCheckBox box(QStringLiteral("FREE"), &host.window);
    int clicks = 0;
    box.OnClick = [&](TObject*) { ++clicks; };
    // The box starts unchecked, so this sets the state it already has and must not count as a
    // click.
    box.SetChecked(false);
    QCOMPARE(clicks, 0);
    box.SetChecked(true);
    QCOMPARE(clicks, 1);
    box.SetChecked(true);
    QCOMPARE(clicks, 1);
    box.SetChecked(false);
    QCOMPARE(clicks, 2);
    // A child created after its parent was shown stays hidden until it is shown itself.
    box.show();
    // Clicks near the left edge, halfway down, to land on the check mark. A click by the user
    // reports through the same OnClick as a change from code.
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(5, box.height() / 2));
    QVERIFY(box.Checked());
    QCOMPARE(clicks, 3);
}

void ControlReactionsTest::radioButtonUnchecksOnlyItsPartner()
{
    test::Sandbox sandbox;
    auto form = sandbox.MakeWindow();
    // One group over all the buttons would clear RCV_ON as soon as KRKR_ON is set. Both staying
    // checked shows that each ON button is tied to its own OFF button only.
    form->RCV_ON->SetChecked(true);
    form->KRKR_ON->SetChecked(true);
    QVERIFY(form->RCV_ON->Checked() && !form->RCV_OFF->Checked());
    QVERIFY(form->KRKR_ON->Checked() && !form->KRKR_OFF->Checked());
    QVERIFY(form->SLAVE_OFF->Checked());
    // Checking the OFF side must clear its ON partner too, and again leave the other pair alone.
    form->RCV_OFF->SetChecked(true);
    QVERIFY(!form->RCV_ON->Checked() && form->KRKR_ON->Checked());
}

void ControlReactionsTest::dropDownIndexOutsideTheListClearsTheSelection()
{
    Host host;
    TComboBox list(&host.window);
    list.SetItems({QStringLiteral("OFF"), QStringLiteral("COM1")});
    list.SetItemIndex(1);
    QCOMPARE(list.Text(), QStringLiteral("COM1"));
    // With two items the valid indexes are 0 and 1, so 2 is the first one past the end; 99 is far
    // outside, and -5 is below the -1 that means no selection.
    for (int outside : {2, 99, -5}) {
        // Selects a real item again on each round, so the empty selection checked below cannot be
        // left over from the round before.
        list.SetItemIndex(1);
        list.SetItemIndex(outside);
        QCOMPARE(list.ItemIndex(), -1);
        QCOMPARE(list.Text(), QString());
    }
}

void ControlReactionsTest::dropDownFiresOnEveryOpenAndClose()
{
    Host host;
    auto* list = new TComboBox(&host.window);
    list->setGeometry(0, 0, 118, 20);
    list->show();
    // Filling the list leaves its first item selected: the first two closings report "a" although
    // no index was ever set.
    list->SetItems({QStringLiteral("a"), QStringLiteral("b")});
    std::vector<std::string> events;
    list->OnDropDown = [&](TObject*) { events.push_back("drop"); };
    list->OnCloseUp = [&](TObject*) { events.push_back("close:" + list->Text().toStdString()); };
    list->showPopup();
    // The popup has to be on screen before it is closed, or the closing might find nothing to
    // close.
    QTRY_VERIFY(list->view()->isVisible());
    list->hidePopup();  // closed without a change
    QTRY_COMPARE(events.size(), std::size_t{2});
    list->showPopup();
    QTRY_VERIFY(list->view()->isVisible());
    // The keys go to the popup's view, not to the combo box. Escape closes the list without taking
    // over an item, and that closing must be reported too.
    QTest::keyClick(list->view(), Qt::Key_Escape);
    QTRY_COMPARE(events.size(), std::size_t{4});
    list->showPopup();
    QTRY_VERIFY(list->view()->isVisible());
    const QModelIndex second = list->view()->model()->index(1, 0);
    // Moving to the second row alone chooses nothing; the Return that follows accepts it and
    // closes the list.
    list->view()->setCurrentIndex(second);
    QTest::keyClick(list->view(), Qt::Key_Return);
    QTRY_COMPARE(events.size(), std::size_t{6});
    // The last entry is "close:b", so the new text is already in place when OnCloseUp runs and a
    // handler can read the choice from it.
    QCOMPARE(events, (std::vector<std::string>{"drop", "close:a", "drop", "close:a", "drop", "close:b"}));
}

void ControlReactionsTest::editEventsFollowFocusAndKeys()
{
    Host host;
    auto* edit = new TEdit(&host.window);
    auto* other = new TEdit(&host.window);
    other->move(0, 30);
    edit->show();
    other->show();
    // Widgets get focus events only in the active window, so the test waits for it before
    // recording anything.
    QVERIFY(QTest::qWaitForWindowActive(&host.window));
    std::vector<std::string> events;
    edit->OnEnter = [&](TObject*) { events.push_back("enter"); };
    edit->OnExit = [&](TObject*) { events.push_back("exit"); };
    edit->OnKeyDown = [&](TObject*, Word& key, TShiftState shift) {
        events.push_back("down:" + std::to_string(key) + (shift & Qt::ShiftModifier ? "+shift" : ""));
        // The key is passed by reference, and setting it to 0 tells the edit to drop it. For X
        // this happens before any character is formed, so OnKeyPress never hears of it.
        if (key == 'X')
            key = 0;
    };
    edit->OnKeyPress = [&](TObject*, char& c) {
        events.push_back(std::string("press:") + (c == 13 ? std::string("CR") : std::string(1, c)));
        // The same rule one stage later: Q has already been through OnKeyDown, and only its
        // character is dropped before it reaches the text.
        if (c == 'q')
            c = 0;
    };
    edit->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_A);
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_X);  // swallowed by OnKeyDown
    QTest::keyClick(edit, Qt::Key_Q);  // swallowed by OnKeyPress
    QTest::keyClick(edit, 'B', Qt::ShiftModifier);
    other->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(other->hasFocus());
    QCOMPARE(edit->Text(), QStringLiteral("aB"));
    // Each key reports down before press. X (88) has a down only, Q (81) has both but is missing
    // from the text above, and Return arrives in OnKeyPress as character 13.
    QCOMPARE(events, (std::vector<std::string>{"enter", "down:65", "press:a", "down:13", "press:CR", "down:88",
                                               "down:81", "press:q", "down:66+shift", "press:B", "exit"}));
}

void ControlReactionsTest::speedButtonTakesNoFocusButAPanelCan()
{
    Host host;
    auto* panel = new TPanel(TPanel::Bevel::Raised, &host.window);
    panel->setGeometry(0, 0, 200, 100);
    // The edit sits inside the panel, so giving the panel the focus takes it away from the edit
    // without leaving the window.
    auto* edit = new TEdit(panel);
    auto* button = new TSpeedButton(QString(), panel);
    button->setGeometry(0, 40, 33, 20);
    panel->show();
    QVERIFY(QTest::qWaitForWindowActive(&host.window));
    int exits = 0;
    int clicks = 0;
    edit->OnExit = [&](TObject*) { ++exits; };
    button->OnClick = [&](TObject*) { ++clicks; };
    edit->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(edit->hasFocus());
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicks, 1);
    // The click must run the button's handler while the edit keeps the focus, so the edit's OnExit
    // does not run.
    QVERIFY(edit->hasFocus());
    QCOMPARE(exits, 0);
    // Unlike the button, the panel accepts the focus, and that counts as leaving the edit.
    panel->setFocus(Qt::OtherFocusReason);
    QCOMPARE(exits, 1);
}

void ControlReactionsTest::timerTicksWhileEnabledAndSurvivesAnException()
{
    test::AnsweringDialogs dialogs;
    // The reporter is shared by the whole program and this one refers to the local `dialogs`, so
    // it is taken out again at the end of the test before `dialogs` goes away.
    SetExceptionReporter([&](const QString& message) { dialogs.messages << message; });
    QObject owner;
    TTimer timer(&owner);
    timer.SetInterval(5);
    int ticks = 0;
    timer.OnTimer = [&](TObject*) {
        // Counts before it throws, so a tick that fails is still counted. Reaching two shows that
        // the first exception did not stop the timer.
        ++ticks;
        throw std::runtime_error("tick failed");
    };
    QVERIFY(!timer.Enabled());
    timer.SetEnabled(true);
    QTRY_VERIFY(ticks >= 2);
    QVERIFY(timer.Enabled());
    timer.SetEnabled(false);
    // Remembers the count at the moment of stopping. The wait that follows is several times the
    // interval of 5, so a timer still running would add to it.
    const int stopped = ticks;
    QTest::qWait(30);
    QCOMPARE(ticks, stopped);
    QCOMPARE(dialogs.messages.front(), QStringLiteral("tick failed"));
    SetExceptionReporter({});
}

void ControlReactionsTest::exceptionLeavingAHandlerIsShownAndTheWindowStaysUsable()
{
    test::Sandbox sandbox;
    auto form = sandbox.MakeWindow();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // Replaces the button's own handler with one that throws. The text is not ASCII, so the check
    // below also shows that the exception's bytes are read as UTF-8.
    form->VER_BTN->OnClick = [](TObject*) { throw std::runtime_error("ボーレートを設定できません"); };
    QTest::mouseClick(form->VER_BTN, Qt::LeftButton);
    // The sandbox's dialogs answer the box at once, so the click returns, and exactly one box must
    // have been shown for one exception.
    QCOMPARE(sandbox.dialogs.boxes.size(), std::size_t{1});
    QCOMPARE(sandbox.dialogs.boxes[0].text, QString::fromUtf8("ボーレートを設定できません"));
    QVERIFY(form->isVisible());
    // Still usable: a key in an edit still reaches its handler.
    form->STR1->SetPosition(100);
    // The text gets here through the window's own reaction to the scroll bar, so its handlers
    // still run after the exception.
    QCOMPARE(form->STR1_E->Text(), QStringLiteral("100"));
}

void ControlReactionsTest::exitButtonClosesThroughTheCloseQuery()
{
    test::Sandbox sandbox;
    auto form = sandbox.MakeWindow();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // Before the close the settings file is missing or empty, so what is read at the end must have
    // been written by closing the window.
    QVERIFY(!std::filesystem::exists(sandbox.SettingsFile()) || test::ReadFileBytes(sandbox.SettingsFile()).empty());
    QTest::mouseClick(form->EXIT_BTN, Qt::LeftButton);
    // Waits instead of checking at once, as the window may close only in a later turn of the event
    // loop.
    QTRY_VERIFY(!form->isVisible());
    // Compared byte for byte, with CR LF line ends and the empty last line. No port was chosen, so
    // the index is 0 and the name is OFF.
    QCOMPARE(sandbox.ReadSettings(), std::string("[TorvPort]\r\nCommPort=0\r\nCommPortName=OFF\r\n\r\n"));
}

QTEST_MAIN(ControlReactionsTest)
#include "ControlReactionsTest.moc"
