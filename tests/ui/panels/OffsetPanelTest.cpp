// The neutral offset against the virtual servo: stepping at and between the
// limits, typed values, no servo; only the two offset positions ever change.
#include <QtTest>

#include <chrono>

#include "PanelRig.h"
#include "sim/ServoBlock.h"

namespace torvane::ui::panels_test {
namespace {

const QString kIdPrompt = QString::fromUtf8("ＩＤを選択してください");

int ServoOffset(const PanelRig& rig)
{
    return sim::ReadDigits(rig.ServoBlock(), sim::kOffsetAt, 2);
}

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

}  // namespace

class OffsetPanelTest : public QObject {
    Q_OBJECT

private slots:
    void stepWritesOnlyTheOffset_data();
    void stepWritesOnlyTheOffset();
    void stepWithoutServoKeepsTheOffset();
    void typedOffsetIsLimited_data();
    void typedOffsetIsLimited();
    void typedOffsetWithoutServoIsDiscardedOnExit();
    void typingWithoutIdSendsNothing();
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
    PanelRig rig({ServoWithOffset(current == 220 ? 200 : 220)});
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

void OffsetPanelTest::stepWithoutServoKeepsTheOffset()
{
    PanelRig rig({ServoWithOffset(220)});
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
    PanelRig rig({ServoWithOffset(200)});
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
    PanelRig rig({ServoWithOffset(200)});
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
    PanelRig rig;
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

}  // namespace torvane::ui::panels_test

QTEST_MAIN(torvane::ui::panels_test::OffsetPanelTest)
#include "OffsetPanelTest.moc"
