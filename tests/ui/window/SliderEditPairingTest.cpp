// The parameter sliders and their edits, and the limiters' angle edits,
// driven by real key events and focus moves.
#include <QApplication>
#include <QtTest>

#include "WindowTestSupport.h"
#include "ui/StatusCaption.h"

using namespace torvane::ui;

namespace {

// The degree sign takes two bytes in UTF-8; read as Latin-1 it would become two characters and
// match no edit.
const QString Deg(const char* text) { return QString::fromUtf8(text); }

}  // namespace

class SliderEditPairingTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test and each data row, so every case starts from a new window with its
    // start values.
    void init();
    void cleanup();
    void enterOrLeavingAppliesTheNumber_data();
    void enterOrLeavingAppliesTheNumber();
    void limiterAnglesFollowTheirSliders();
    void angleEditShowsTheBareNumberWhileEdited();
    void typedAnglesMoveTheLimiters();
    void secondEnterOnTheDegreeTextChangesNothing();
    void requireServoIdPromptsOnlyWithoutAnId();

private:
    // Focus() and Type() only bring an edit to the state of being typed in. The tests then apply
    // the text themselves, with Enter or by leaving with Tab.
    void Focus(QWidget* widget);
    void Type(controls::TEdit* edit, const QString& text);

    // Declared before form_, so that without cleanup() the window would still be destroyed first.
    std::unique_ptr<test::Sandbox> sandbox_;
    std::unique_ptr<TForm1> form_;
};

void SliderEditPairingTest::init()
{
    sandbox_ = std::make_unique<test::Sandbox>();
    form_ = sandbox_->MakeWindow();
    form_->show();
    QApplication::setActiveWindow(form_.get());
    // Focus moves and key events depend on an active window. If it does not become active, the
    // failure here makes Qt Test skip the test itself.
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
}

void SliderEditPairingTest::cleanup()
{
    // The window goes before the sandbox that made it and holds its folders.
    form_.reset();
    sandbox_.reset();
}

void SliderEditPairingTest::Focus(QWidget* widget)
{
    widget->setFocus(Qt::MouseFocusReason);
    // Focus may arrive later than the call, so this polls. A failure returns from this helper
    // only; the calling test runs on, already marked as failed.
    QTRY_VERIFY(widget->hasFocus());
}

void SliderEditPairingTest::Type(controls::TEdit* edit, const QString& text)
{
    Focus(edit);
    // With everything selected, the first key replaces the old text instead of adding to it.
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

void SliderEditPairingTest::enterOrLeavingAppliesTheNumber_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("pressEnter");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("shown");
    // The slider runs from 1 to 127 and starts at 60, so 500 ends at 127 and -5 at 1. A position
    // of 60 in the other rows means the slider did not move.
    QTest::newRow("clamped by Enter") << "500" << true << 127 << "127";
    QTest::newRow("not a number, left") << "abc" << false << 60 << "60";
    // The position is unchanged, yet the edit must still be rewritten from "060" to "60".
    QTest::newRow("same value rewritten") << "060" << false << 60 << "60";
    // A leading $ marks hexadecimal: $20 is 2 * 16 = 32.
    QTest::newRow("hex by Enter") << "$20" << true << 32 << "32";
    // A trailing blank makes the text no number, so 70 is not applied and the old value comes
    // back.
    QTest::newRow("trailing blank, left") << "70 " << false << 60 << "60";
    QTest::newRow("below the range") << "-5" << true << 1 << "1";
}

void SliderEditPairingTest::enterOrLeavingAppliesTheNumber()
{
    QFETCH(QString, typed);
    QFETCH(bool, pressEnter);
    QFETCH(int, position);
    QFETCH(QString, shown);
    TForm1& f = *form_;
    QCOMPARE(f.STR1->Position(), 60);
    Type(f.STR1_E, typed);
    if (pressEnter)
        QTest::keyClick(f.STR1_E, Qt::Key_Return);
    else
        QTest::keyClick(f.STR1_E, Qt::Key_Tab);
    QCOMPARE(f.STR1->Position(), position);
    QCOMPARE(f.STR1_E->Text(), shown);
}

void SliderEditPairingTest::limiterAnglesFollowTheirSliders()
{
    TForm1& f = *form_;
    // The angles fit 135 degrees to 4000 steps around a centre of 7500, rounded with halves away
    // from zero: 8700 gives 1200 * 135 / 4000 = 40.5, shown as 41, and 6300 gives -40.5, shown as
    // -41.
    const std::tuple<controls::TScrollBar*, int, controls::TEdit*, const char*> cases[] = {
            {f.UPLIM, 8700, f.UPLIM_A, "41°"},
            {f.LWLIM, 6300, f.LWLIM_A, "-41°"},
            {f.UPLIM, 8000, f.UPLIM_A, "17°"},
            {f.LWLIM, 3000, f.LWLIM_A, "-152°"},
    };
    for (const auto& [slider, position, angleEdit, angle] : cases) {
        slider->SetPosition(position);
        QCOMPARE(angleEdit->Text(), Deg(angle));
    }
    QCOMPARE(f.UPLIM_E->Text(), QStringLiteral("8000"));
    QCOMPARE(f.LWLIM_E->Text(), QStringLiteral("3000"));
    // The number edit drives the angle as well.
    Type(f.UPLIM_E, QStringLiteral("8700"));
    QTest::keyClick(f.UPLIM_E, Qt::Key_Return);
    QCOMPARE(f.UPLIM_A->Text(), Deg("41°"));
}

void SliderEditPairingTest::angleEditShowsTheBareNumberWhileEdited()
{
    TForm1& f = *form_;
    // 8001 is 16.9 degrees, shown as 17. It is picked because turning 17 back into a position does
    // not give 8001 again.
    f.UPLIM->SetPosition(8001);
    QCOMPARE(f.UPLIM_A->Text(), Deg("17°"));
    Focus(f.UPLIM_A);
    QCOMPARE(f.UPLIM_A->Text(), QStringLiteral("17"));
    QTest::keyClick(f.UPLIM_A, Qt::Key_Tab);
    // Leaving applies the rounded number even though nothing was typed: 7500 + 17 * 4000 / 135 =
    // 8003.7, so the limiter moves from 8001 to 8004.
    QCOMPARE(f.UPLIM->Position(), 8004);
    QCOMPARE(f.UPLIM_E->Text(), QStringLiteral("8004"));
    QCOMPARE(f.UPLIM_A->Text(), Deg("17°"));
}

void SliderEditPairingTest::typedAnglesMoveTheLimiters()
{
    TForm1& f = *form_;
    Type(f.UPLIM_A, QStringLiteral("200"));
    QTest::keyClick(f.UPLIM_A, Qt::Key_Return);
    // 200 degrees would be 13426, beyond the slider's end, so it stops at 12000 and the edit shows
    // the angle really reached, 152.
    QCOMPARE(f.UPLIM->Position(), 12000);
    QCOMPARE(f.UPLIM_A->Text(), Deg("152°"));
    Type(f.LWLIM_A, QStringLiteral("50"));
    QTest::keyClick(f.LWLIM_A, Qt::Key_Return);
    // 50 degrees lies on the other limiter's side of the centre; this slider ends at 7000, which
    // is -17 degrees.
    QCOMPARE(f.LWLIM->Position(), 7000);
    QCOMPARE(f.LWLIM_A->Text(), Deg("-17°"));
    QCOMPARE(f.LWLIM_E->Text(), QStringLiteral("7000"));
    Type(f.LWLIM_A, QStringLiteral("-100"));
    QTest::keyClick(f.LWLIM_A, Qt::Key_Return);
    QCOMPARE(f.LWLIM->Position(), 4537);
}

void SliderEditPairingTest::secondEnterOnTheDegreeTextChangesNothing()
{
    TForm1& f = *form_;
    Type(f.UPLIM_A, QStringLiteral("20"));
    QTest::keyClick(f.UPLIM_A, Qt::Key_Return);
    QCOMPARE(f.UPLIM->Position(), 8093);
    QCOMPARE(f.UPLIM_A->Text(), Deg("20°"));
    // The edit still has the focus but now holds "20°" with its sign, which this Enter meets as
    // typed text. Position, text and status must all stay as they were.
    QTest::keyClick(f.UPLIM_A, Qt::Key_Return);
    QCOMPARE(f.UPLIM->Position(), 8093);
    QCOMPARE(f.UPLIM_A->Text(), Deg("20°"));
    QCOMPARE(f.Caption(), StatusCaption(QStringLiteral("COM OFF")));
}

void SliderEditPairingTest::requireServoIdPromptsOnlyWithoutAnId()
{
    TForm1& f = *form_;
    QVERIFY(!f.RequireServoId());
    QCOMPARE(f.Caption(), StatusCaption(QString::fromUtf8("ＩＤを選択してください")));
    // Overwrites the prompt, so that the caption check below can tell that a call with an ID
    // chosen leaves the status alone.
    f.SetStatus(QStringLiteral("COM OFF"));
    f.IdNumber->SetItemIndex(1);
    QVERIFY(f.RequireServoId());
    QCOMPARE(f.Caption(), StatusCaption(QStringLiteral("COM OFF")));
    // No selection at all is refused just like the prompt entry the window starts on.
    f.IdNumber->SetItemIndex(-1);
    QVERIFY(!f.RequireServoId());
}

QTEST_MAIN(SliderEditPairingTest)
#include "SliderEditPairingTest.moc"
