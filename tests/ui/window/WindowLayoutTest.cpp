// The window as built: every control's parent, place, size, range and value
// after start, the tab order, the window's own frame and the start sequence.
#include <QApplication>
#include <QtTest>

#include "WindowTestSupport.h"
#include "ui/StatusCaption.h"

using namespace torvane::ui;

// Each test builds its own sandbox and window and reads the state straight after construction.
// None chooses a language, so the texts expected here are the default Japanese ones.
class WindowLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void everyControlSitsInItsPlace();
    void slidersHaveTheirRangesAndStartValues();
    void textsAfterStart();
    void tabOrderRunsPanelByPanel();
    void windowIsAFixedDialogOfTheClientSize();
    void versionSwitchSetsTheApplicationTitleOnly();
};

void WindowLayoutTest::everyControlSitsInItsPlace()
{
    test::Sandbox sandbox;
    auto form = sandbox.MakeWindow();
    TForm1& f = *form;
    // Holds one row of the table; the name is there for the failure message, since a bare pointer
    // would not tell which control is off.
    struct Place {
        const char* name;
        QWidget* control;
        QWidget* parent;
        QRect geometry;
    };
    // Rectangles are x, y, width and height inside the parent. The five panels tile the 498 by 313
    // client area: 97 + 24 + 192 = 313 on the left, 121 + 192 = 313 on the right, each 249 wide.
    // Rows inside a panel are 24 pixels apart, and a slider sits one pixel below its edit's top.
    // Each ON/OFF pair has a panel of its own, because Qt makes radio buttons with the same parent
    // exclude one another.
    const Place places[] = {
            {"CommPanel", f.CommPanel, &f, {0, 0, 249, 97}},
            {"Panel3", f.Panel3, &f, {0, 97, 249, 24}},
            {"VeskPanel", f.VeskPanel, &f, {0, 121, 249, 192}},
            {"MovePanel", f.MovePanel, &f, {249, 0, 249, 121}},
            {"Panel1", f.Panel1, &f, {249, 121, 249, 192}},
            {"CommPort", f.CommPort, f.CommPanel, {128, 2, 118, 20}},
            {"WRID_BTN", f.WRID_BTN, f.CommPanel, {88, 26, 38, 20}},
            {"IdNumber", f.IdNumber, f.CommPanel, {128, 26, 118, 20}},
            {"RATE_BTN", f.RATE_BTN, f.CommPanel, {88, 50, 38, 20}},
            {"CommRate", f.CommRate, f.CommPanel, {128, 50, 118, 20}},
            {"VER_BTN", f.VER_BTN, f.CommPanel, {88, 74, 38, 20}},
            {"VER_E", f.VER_E, f.CommPanel, {128, 74, 118, 20}},
            {"OFFSET_DEC", f.OFFSET_DEC, f.Panel3, {128, 2, 19, 20}},
            {"OFFSET_E", f.OFFSET_E, f.Panel3, {148, 2, 53, 20}},
            {"OFFSET_INC", f.OFFSET_INC, f.Panel3, {200, 2, 19, 20}},
            {"STR1_E", f.STR1_E, f.VeskPanel, {88, 2, 38, 20}},
            {"STR1", f.STR1, f.VeskPanel, {128, 3, 118, 18}},
            {"SPD1_E", f.SPD1_E, f.VeskPanel, {88, 26, 38, 20}},
            {"SPD1", f.SPD1, f.VeskPanel, {128, 27, 118, 18}},
            {"TMP_E", f.TMP_E, f.VeskPanel, {88, 50, 38, 20}},
            {"TMP", f.TMP, f.VeskPanel, {128, 51, 118, 18}},
            {"CUR_E", f.CUR_E, f.VeskPanel, {88, 74, 38, 20}},
            {"CUR", f.CUR, f.VeskPanel, {128, 75, 118, 18}},
            {"PUNCH_E", f.PUNCH_E, f.VeskPanel, {88, 98, 38, 20}},
            {"PUNCH", f.PUNCH, f.VeskPanel, {128, 99, 118, 18}},
            {"DBAND_E", f.DBAND_E, f.VeskPanel, {88, 122, 38, 20}},
            {"DBAND", f.DBAND, f.VeskPanel, {128, 123, 118, 18}},
            {"DUMP_E", f.DUMP_E, f.VeskPanel, {88, 146, 38, 20}},
            {"DUMP", f.DUMP, f.VeskPanel, {128, 147, 118, 18}},
            {"SAF_E", f.SAF_E, f.VeskPanel, {88, 170, 38, 20}},
            {"SAF", f.SAF, f.VeskPanel, {128, 171, 118, 18}},
            {"Panel2", f.Panel2, f.Panel1, {88, 2, 159, 20}},
            {"Panel4", f.Panel4, f.Panel1, {88, 26, 159, 20}},
            {"Panel5", f.Panel5, f.Panel1, {88, 50, 159, 20}},
            {"RCV_ON", f.RCV_ON, f.Panel2, {0, 2, 49, 17}},
            {"RCV_OFF", f.RCV_OFF, f.Panel2, {88, 2, 41, 17}},
            {"KRKR_ON", f.KRKR_ON, f.Panel4, {0, 2, 49, 17}},
            {"KRKR_OFF", f.KRKR_OFF, f.Panel4, {88, 2, 41, 17}},
            {"SLAVE_ON", f.SLAVE_ON, f.Panel5, {0, 2, 49, 17}},
            {"SLAVE_OFF", f.SLAVE_OFF, f.Panel5, {88, 2, 41, 17}},
            {"UPLIM_E", f.UPLIM_E, f.Panel1, {88, 74, 38, 20}},
            {"UPLIM", f.UPLIM, f.Panel1, {128, 75, 118, 18}},
            {"UPLIM_A", f.UPLIM_A, f.Panel1, {88, 98, 38, 20}},
            {"LWLIM_E", f.LWLIM_E, f.Panel1, {88, 122, 38, 20}},
            {"LWLIM", f.LWLIM, f.Panel1, {128, 123, 118, 18}},
            {"LWLIM_A", f.LWLIM_A, f.Panel1, {88, 146, 38, 20}},
            {"PROGRAM_BTN", f.PROGRAM_BTN, f.Panel1, {6, 169, 33, 20}},
            {"READ_BTN", f.READ_BTN, f.Panel1, {39, 169, 33, 20}},
            {"OpenBtn", f.OpenBtn, f.Panel1, {142, 169, 33, 20}},
            {"SaveBtn", f.SaveBtn, f.Panel1, {175, 169, 33, 20}},
            {"EXIT_BTN", f.EXIT_BTN, f.Panel1, {208, 169, 33, 20}},
            {"Move_E", f.Move_E, f.MovePanel, {88, 2, 38, 20}},
            {"Move", f.Move, f.MovePanel, {128, 3, 118, 18}},
            {"AGL_E", f.AGL_E, f.MovePanel, {88, 26, 38, 20}},
            {"Free", f.Free, f.MovePanel, {132, 28, 49, 17}},
            {"Stretch_E", f.Stretch_E, f.MovePanel, {88, 50, 38, 20}},
            {"Stretch", f.Stretch, f.MovePanel, {128, 51, 118, 18}},
            {"Speed_E", f.Speed_E, f.MovePanel, {88, 74, 38, 20}},
            {"Speed", f.Speed, f.MovePanel, {128, 75, 118, 18}},
    };
    for (const auto& place : places) {
        // The parent is checked first, as a geometry means nothing without it: the same rectangle
        // in another panel is another place on the window.
        QVERIFY2(place.control->parentWidget() == place.parent, place.name);
        QVERIFY2(place.control->geometry() == place.geometry, place.name);
    }
    // Labels are checked by corner alone, because their width follows the text and the font.
    const std::pair<QWidget*, QPoint> labels[] = {{f.Label6, {4, 6}},    {f.Label5, {4, 30}},   {f.Label13, {4, 54}},
                                                  {f.Label3, {4, 78}},   {f.Label4, {4, 6}},    {f.Label30, {4, 6}},
                                                  {f.Label31, {4, 30}},  {f.Label33, {4, 54}},  {f.Label34, {4, 78}},
                                                  {f.Label36, {4, 102}}, {f.Label37, {4, 126}}, {f.Label38, {4, 150}},
                                                  {f.Label39, {4, 174}}, {f.Label40, {4, 6}},   {f.Label8, {4, 30}},
                                                  {f.Label14, {4, 54}},  {f.Label41, {4, 78}},  {f.Label42, {4, 126}},
                                                  {f.Label7, {4, 6}},    {f.Label1, {4, 54}},   {f.Label2, {4, 78}}};
    for (const auto& [label, at] : labels)
        QCOMPARE(label->pos(), at);
    // A click on a button without focus leaves the focus in the edit being typed in, so the click
    // does not set off what leaving that edit does. The casts give the braced list one common
    // element type.
    for (QWidget* button :
         {static_cast<QWidget*>(f.OFFSET_DEC), static_cast<QWidget*>(f.PROGRAM_BTN), static_cast<QWidget*>(f.EXIT_BTN)})
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    QCOMPARE(f.CommPort->maxVisibleItems(), 30);
    // As many rows as the list has entries, so it opens without scrolling.
    QCOMPARE(f.IdNumber->maxVisibleItems(), 33);
    QCOMPARE(f.CommRate->maxVisibleItems(), 30);
    QVERIFY(f.VER_E->isReadOnly());
    // The user can pick from these lists but not type into them, so code working with their index
    // need not expect free text.
    QVERIFY(!f.CommPort->isEditable() && !f.IdNumber->isEditable() && !f.CommRate->isEditable());
}

void WindowLayoutTest::slidersHaveTheirRangesAndStartValues()
{
    test::Sandbox sandbox;
    auto form = sandbox.MakeWindow();
    TForm1& f = *form;
    // The edit is kept beside its slider because the start value has to show in both.
    struct Slider {
        const char* name;
        controls::TScrollBar* slider;
        int min, max, atStart;
        controls::TEdit* edit;
    };
    // The limiter ranges cannot meet: one starts at 8000, the other ends at 7000, and the centre
    // of 7500 belongs to neither. Several minimums are 1 or 10 rather than 0, so zero cannot be
    // reached there with the slider.
    const Slider sliders[] = {
            {"STR1", f.STR1, 1, 127, 60, f.STR1_E},
            {"SPD1", f.SPD1, 1, 127, 127, f.SPD1_E},
            {"TMP", f.TMP, 0, 255, 128, f.TMP_E},
            {"CUR", f.CUR, 0, 255, 128, f.CUR_E},
            {"PUNCH", f.PUNCH, 1, 10, 1, f.PUNCH_E},
            {"DBAND", f.DBAND, 1, 5, 2, f.DBAND_E},
            {"DUMP", f.DUMP, 1, 255, 128, f.DUMP_E},
            {"SAF", f.SAF, 10, 255, 250, f.SAF_E},
            {"UPLIM", f.UPLIM, 8000, 12000, 11500, f.UPLIM_E},
            {"LWLIM", f.LWLIM, 3000, 7000, 3500, f.LWLIM_E},
            {"Move", f.Move, 350, 1150, 750, f.Move_E},
            {"Stretch", f.Stretch, 0, 127, 127, f.Stretch_E},
            {"Speed", f.Speed, 0, 127, 127, f.Speed_E},
    };
    for (const auto& s : sliders) {
        QVERIFY2(s.slider->Min() == s.min && s.slider->Max() == s.max, s.name);
        QVERIFY2(s.slider->Position() == s.atStart, s.name);
        // A page step of 1 means a click beside the thumb moves the value no further than an arrow
        // does.
        QVERIFY2(s.slider->singleStep() == 1 && s.slider->pageStep() == 1, s.name);
        // The Move slider works in tens: its 750 shows as 7500 in the edit, and its range of 350
        // to 1150 stands for 3500 to 11500.
        const int shown = s.slider == f.Move ? s.atStart * 10 : s.atStart;
        QVERIFY2(s.edit->Text() == QString::number(shown), s.name);
    }
    QVERIFY(f.RCV_OFF->Checked() && !f.RCV_ON->Checked());
    QVERIFY(f.KRKR_OFF->Checked() && !f.KRKR_ON->Checked());
    QVERIFY(f.SLAVE_OFF->Checked() && !f.SLAVE_ON->Checked());
    QVERIFY(!f.Free->Checked());
    // The timer is set up with its interval but must not be running on a window that has just
    // started.
    QVERIFY(!f.Tch->Enabled());
    QCOMPARE(f.Tch->Interval(), 100);
    // The edit carries its number in Tag as well as in its text; textsAfterStart() expects the
    // same 220 there.
    QCOMPARE(f.OFFSET_E->Tag, 220);
    QVERIFY(!f.Busy);
}

void WindowLayoutTest::textsAfterStart()
{
    test::Sandbox sandbox;
    auto form = sandbox.MakeWindow();
    TForm1& f = *form;
    // One prompt entry and the IDs 0 to 31, so an entry's index is its ID plus one: index 32 reads
    // "31", and index 0 means no ID.
    QCOMPARE(f.IdNumber->count(), 33);
    QCOMPARE(f.IdNumber->Text(), QStringLiteral("what number"));
    QCOMPARE(f.IdNumber->itemText(32), QStringLiteral("31"));
    QCOMPARE(f.CommRate->Items(), QStringList({"115200", "625000", "1250000"}));
    QCOMPARE(f.CommRate->ItemIndex(), 0);
    QCOMPARE(f.OFFSET_E->Text(), QStringLiteral("220"));
    // Follows from the limiter's start value: 11500 is 4000 steps above 7500, which is 135
    // degrees. The lower limiter's 3500 mirrors it.
    QCOMPARE(f.UPLIM_A->Text(), QString::fromUtf8("135°"));
    QCOMPARE(f.LWLIM_A->Text(), QString::fromUtf8("-135°"));
    // Agrees with the Move slider's start at 7500, the centre.
    QCOMPARE(f.AGL_E->Text(), QStringLiteral("0"));
    QCOMPARE(f.VER_E->Text(), QString());
    QCOMPARE(f.Label39->text(), QString::fromUtf8("プロテククション"));
    QCOMPARE(f.Label41->text(), QString::fromUtf8("リミッタ(正転)"));
    QCOMPARE(f.OFFSET_DEC->text(), QString::fromUtf8("＜"));
    QCOMPARE(f.Free->text(), QStringLiteral("FREE"));
    QCOMPARE(f.WRID_BTN->text(), QStringLiteral("WRITE"));
    QCOMPARE(f.VER_BTN->text(), QStringLiteral("READ"));
    // A size in pixels keeps the text the same height whatever the screen's resolution, which the
    // fixed pixel places of the controls depend on.
    QCOMPARE(f.font().pixelSize(), 12);
    // QFont reports the family that was asked for, not the one found, so this holds on a machine
    // without the font.
    QCOMPARE(f.font().family(), QString::fromUtf8("ＭＳ Ｐゴシック"));
}

void WindowLayoutTest::tabOrderRunsPanelByPanel()
{
    test::Sandbox sandbox;
    auto form = sandbox.MakeWindow();
    TForm1& f = *form;
    // The order is not the one seen on the window: some sliders come before their edits, and SAF
    // comes before DUMP although it sits below it. It therefore has to be set explicitly, and a
    // new control needs its place in this list. Buttons that take no focus, such as PROGRAM_BTN
    // and EXIT_BTN, are left out.
    const std::vector<QWidget*> expected{
            f.STR1_E,   f.STR1,      f.SPD1,      f.SPD1_E,  f.TMP,      f.TMP_E,  f.CUR_E,   f.CUR,      f.PUNCH_E,
            f.PUNCH,    f.DBAND,     f.DBAND_E,   f.SAF,     f.SAF_E,    f.DUMP_E, f.DUMP,    f.CommPort, f.IdNumber,
            f.WRID_BTN, f.CommRate,  f.VER_E,     f.VER_BTN, f.RATE_BTN, f.RCV_ON, f.RCV_OFF, f.KRKR_ON,  f.KRKR_OFF,
            f.SLAVE_ON, f.SLAVE_OFF, f.UPLIM,     f.UPLIM_E, f.LWLIM_E,  f.LWLIM,  f.UPLIM_A, f.LWLIM_A,  f.OFFSET_E,
            f.Move,     f.Move_E,    f.Stretch_E, f.Stretch, f.Speed_E,  f.Speed,  f.Free,    f.AGL_E};
    std::vector<QWidget*> chain;
    QWidget* w = f.STR1_E;
    // Qt links a window's widgets in a ring, including those that Tab passes over. The walk starts
    // at the first stop, keeps the widgets that accept Tab and ends on coming back to the start;
    // the limit of 100 ends it if far too many stops turn up.
    do {
        if (w->focusPolicy() & Qt::TabFocus)
            chain.push_back(w);
        w = w->nextInFocusChain();
    } while (w != f.STR1_E && chain.size() < 100);
    // Equal lengths are settled first, so that the loop below can index both lists.
    QCOMPARE(chain.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        QVERIFY2(chain[i] == expected[i], qPrintable(QStringLiteral("tab stop %1").arg(i)));
}

void WindowLayoutTest::windowIsAFixedDialogOfTheClientSize()
{
    test::Sandbox sandbox;
    auto form = sandbox.MakeWindow();
    QCOMPARE(form->size(), QSize(498, 313));
    // Equal smallest and largest sizes are what stop the user from resizing the window.
    QCOMPARE(form->minimumSize(), form->maximumSize());
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    // The frame and the final place are known only once the window is on screen, so the position
    // check needs it shown and exposed.
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // The available area leaves out task bars and docks, so the window is centred in what remains,
    // not on the whole screen.
    const QPoint centre = form->screen()->availableGeometry().center();
    // Centres are rounded to whole pixels and the window's height is odd, so an offset of up to
    // two pixels, x and y added together, is accepted.
    QVERIFY((form->frameGeometry().center() - centre).manhattanLength() <= 2);
}

void WindowLayoutTest::versionSwitchSetsTheApplicationTitleOnly()
{
    // The switch counts in either case, but only as the first argument and only when it is the
    // whole word: "x" before it, or "-VV", leaves the base title.
    const std::pair<QStringList, const char*> cases[] = {
            {{"Torvane15", "-v"}, kVersionSwitchTitle}, {{"Torvane15", "-V"}, kVersionSwitchTitle},
            {{"Torvane15", "x", "-V"}, kBaseTitle},     {{"Torvane15"}, kBaseTitle},
            {{"Torvane15", "-VV"}, kBaseTitle},
    };
    for (const auto& [arguments, title] : cases) {
        test::Sandbox sandbox;
        auto form = sandbox.MakeWindow(arguments);
        // The application name belongs to the process, not to the window. A base-title case
        // follows two switch cases, so each new window must set the name again rather than change
        // it only when the switch is there.
        QCOMPARE(QApplication::applicationName(), QString::fromUtf8(title));
        // The caption is the same in all five cases: the switch does not reach it, and with no
        // port open it reports COM OFF.
        QCOMPARE(form->Caption(), StatusCaption(QStringLiteral("COM OFF")));
    }
}

// Supplies main() with the application object that widgets need. The .moc line after it is
// required because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(WindowLayoutTest)
#include "WindowLayoutTest.moc"
