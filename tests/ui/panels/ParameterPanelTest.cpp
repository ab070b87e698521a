// READ and PROGRAM of the parameter panel against the virtual servo, and the
// write-refusal dialog.
#include <QtTest>

#include <map>
#include <string>

#include "WindowRig.h"
#include "sim/ServoBlock.h"
#include "ui/keikoku_u.h"

namespace torvane::ui::panels_test {

using namespace torvane::ui::test;
namespace {

// The status text both buttons must leave when the ID list stands at its first entry.
const QString kIdPrompt = QString::fromUtf8("ＩＤを選択してください");

// The top three bits of the first byte give the command and the low five the ID: 0xC2 & 0xE0 is
// 0xC0, a block write to ID 2. The size is tested first, so the short-circuit keeps the two index
// reads off an empty frame.
bool IsBlockWriteFrame(const sim::Bytes& frame)
{
    return frame.size() == 60 && (frame[0] & 0xE0) == 0xC0 && frame[1] == 0x00;
}

int CountBlockWrites(const std::vector<sim::Bytes>& frames)
{
    return static_cast<int>(std::count_if(frames.begin(), frames.end(), IsBlockWriteFrame));
}

// Writes one block entry per digit, counting up from `at`; the range is the caller's duty. The
// values here are split into four-bit digits, highest first: {2, 3, 2, 8} is 2*4096 + 3*256 + 2*16
// + 8 = 9000.
void SetDigits(sim::Block& block, int at, std::initializer_list<int> digits)
{
    for (int digit : digits)
        block[static_cast<std::size_t>(at++)] = static_cast<std::uint8_t>(digit);
}

}  // namespace

// Each slot builds its own rig, or its own dialog in the layout test, so a fault, a shortened
// time-out or a changed block does not reach the next slot. The slots call the click handlers
// directly and then compare the status, the controls, the recorded dialogs and the frames the
// virtual servo received.
class ParameterPanelTest : public QObject {
    Q_OBJECT

private slots:
    void readFillsEveryControl();
    void readShowsEachValueAtItsStep();
    void readFromASlaveLeavesLiveControls();
    void withoutIdNothingIsSent_data();
    void withoutIdNothingIsSent();
    void programWritesExactlyTheEncodedPositions();
    void programRefusesABlockWithBadCheckWords();
    void programAfterAFailedReadShowsNoDialog();
    void refusalDialogLayout();
};

void ParameterPanelTest::readFillsEveryControl()
{
    sim::ServoConfig servo = Servo(3);
    sim::Block& b = servo.block;
    // 15 lies past the slider's end, so this entry and the protection below show that READ clamps
    // instead of failing.
    SetDigits(b, 6, {0, 15});  // punch 15, shown at its end 10
    SetDigits(b, 8, {0, 4});  // dead band 4
    SetDigits(b, 10, {6, 4});  // damping 100
    SetDigits(b, 12, {0, 5});  // protection 5, shown at its end 10
    // The two digits form 0x71: bit 0 is reverse and bit 4 is rotation mode.
    SetDigits(b, 14, {7, 1});  // reverse and rotation mode on, not slave
    SetDigits(b, 16, {2, 3, 2, 8});  // forward limiter 9000
    SetDigits(b, 20, {0, 15, 10, 0});  // reverse limiter 4000
    SetDigits(b, 28, {4, 6});  // temperature 70
    SetDigits(b, 30, {5, 10});  // current 90
    SetDigits(b, 34, {6, 4});  // speed 100
    // The block holds twice the stretch, so the odd 121 comes back as 121 / 2 = 60 with the half
    // dropped.
    SetDigits(b, 36, {7, 9});  // stretch 121 stored: 60
    SetDigits(b, 54, {15, 15});  // offset 255, taken as it comes
    servo.position = 9005;
    WindowRig rig({.servos = {servo}});
    TForm1& f = rig.form();
    rig.Select(3, 0);
    // A mark, checked at the end: READ must not write the version field.
    f.VER_E->SetText(QStringLiteral("untouched"));
    f.Free->SetChecked(true);

    f.READ_BTNClick(f.READ_BTN);

    QCOMPARE(rig.Status(), QStringLiteral("Vesk>READ OK"));
    QVERIFY(!f.Free->Checked());
    // Move has a tenth of the servo's resolution, so position 9005 shows as 900. Stretch and speed
    // for the live controls are not set in the block above; they have reads of their own.
    const std::pair<controls::TScrollBar*, int> sliders[] = {
            {f.PUNCH, 10}, {f.DBAND, 4},  {f.DUMP, 100}, {f.SAF, 10},   {f.UPLIM, 9000}, {f.LWLIM, 4000}, {f.TMP, 70},
            {f.CUR, 90},   {f.SPD1, 100}, {f.STR1, 60},  {f.Move, 900}, {f.Stretch, 40}, {f.Speed, 90}};
    for (const auto& [slider, value] : sliders)
        QCOMPARE(slider->Position(), value);
    QCOMPARE(f.PUNCH_E->Text(), QStringLiteral("10"));
    QCOMPARE(f.SAF_E->Text(), QStringLiteral("10"));
    QCOMPARE(f.STR1_E->Text(), QStringLiteral("60"));
    QCOMPARE(f.UPLIM_E->Text(), QStringLiteral("9000"));
    QVERIFY(f.RCV_ON->Checked());
    QVERIFY(f.KRKR_ON->Checked());
    QVERIFY(f.SLAVE_OFF->Checked());
    // The offset has no slider to clamp it. Its number is kept in Tag beside the text, so both
    // must carry the full 255.
    QCOMPARE(f.OFFSET_E->Tag, 255);
    QCOMPARE(f.OFFSET_E->Text(), QStringLiteral("255"));
    QCOMPARE(f.VER_E->Text(), QStringLiteral("untouched"));
}

void ParameterPanelTest::readShowsEachValueAtItsStep()
{
    sim::ServoConfig servo = Servo(3);
    SetDigits(servo.block, 6, {0, 7});  // punch 7
    SetDigits(servo.block, 16, {2, 3, 2, 8});  // forward limiter 9000
    servo.position = 9005;
    WindowRig rig({.servos = {servo}});
    TForm1& f = rig.form();
    rig.Select(3, 0);
    f.VER_E->SetText(QStringLiteral("untouched"));
    // What the version, parameter and live controls show as each frame starts.
    std::map<std::string, QStringList> shown;
    // The callback runs as a frame starts and stores what the window shows at that moment. A
    // repeated frame name overwrites the earlier entry. `shown` is declared before the watch, so
    // it is still alive when the watch is destroyed.
    FrameWatch watch(f, [&](const std::string& frame) {
        shown[frame] = {f.VER_E->Text(), f.PUNCH_E->Text(), f.UPLIM_E->Text(), QString::number(f.Move->Position()),
                        QString::number(f.Stretch->Position())};
    });

    f.READ_BTNClick(f.READ_BTN);

    QCOMPARE(rig.Status(), QStringLiteral("Vesk>READ OK"));
    const QString untouched = QStringLiteral("untouched");
    // When the first live request goes out, the parameters from the block are already on show
    // while Move and Stretch still hold their old positions. A frame that never came would give an
    // empty list here, and the comparison would fail.
    QCOMPARE(shown["free request ID 3"], (QStringList{untouched, QStringLiteral("7"), QStringLiteral("9000"),
                                                      QStringLiteral("750"), QStringLiteral("127")}));
    // mid(3) drops the version, punch and limiter texts, leaving Move and Stretch. Move has its
    // new value before the stretch read starts, and Stretch has its own before the speed read.
    QCOMPARE(shown["stretch read ID 3"].mid(3), (QStringList{QStringLiteral("900"), QStringLiteral("127")}));
    QCOMPARE(shown["speed read ID 3"].mid(3), (QStringList{QStringLiteral("900"), QStringLiteral("40")}));
    QCOMPARE(f.VER_E->Text(), untouched);
}

void ParameterPanelTest::readFromASlaveLeavesLiveControls()
{
    WindowRig rig({.servos = {Slave(Servo(3, 0))}});
    TForm1& f = rig.form();
    rig.Select(3, 0);
    // Marks that READ would overwrite if it went on to the live values.
    f.Move->SetPosition(1000);
    f.Stretch->SetPosition(11);
    f.Speed->SetPosition(12);

    f.READ_BTNClick(f.READ_BTN);

    QCOMPARE(rig.Status(), QStringLiteral("Vesk>READ OK"));
    QVERIFY(f.SLAVE_ON->Checked());
    QCOMPARE(f.Move->Position(), 1000);
    QCOMPARE(f.Stretch->Position(), 11);
    QCOMPARE(f.Speed->Position(), 12);
    QVERIFY(rig.dialogs().boxes.empty() && rig.dialogs().messages.isEmpty());
    QCOMPARE(static_cast<int>(rig.FramesIn().size()), 2);  // the block read alone
}

void ParameterPanelTest::withoutIdNothingIsSent_data()
{
    QTest::addColumn<bool>("program");
    QTest::newRow("READ") << false;
    QTest::newRow("PROGRAM") << true;
}

void ParameterPanelTest::withoutIdNothingIsSent()
{
    QFETCH(bool, program);
    WindowRig rig;
    TForm1& f = rig.form();
    // FREE is on beforehand to show that both buttons turn it off even when they then stop for
    // want of an ID.
    f.Free->SetChecked(true);
    f.IdNumber->SetItemIndex(0);

    if (program)
        f.PROGRAM_BTNClick(f.PROGRAM_BTN);
    else
        f.READ_BTNClick(f.READ_BTN);

    QVERIFY(!f.Free->Checked());
    QCOMPARE(rig.Status(), kIdPrompt);
    // Gives a late frame time to arrive; checked at once, the empty list would prove little.
    QTest::qWait(50);
    QVERIFY(rig.FramesIn().empty());
}

void ParameterPanelTest::programWritesExactlyTheEncodedPositions()
{
    sim::ServoConfig servo = Servo(2);
    // 0x66 has bits 0 and 4 clear, so the reverse bit must be added without disturbing the others.
    SetDigits(servo.block, 14, {6, 6});  // flags: bits 1, 2, 5, 6 (the servo's own) set
    WindowRig rig({.servos = {servo}});
    TForm1& f = rig.form();
    rig.Select(2, 0);
    // The typed stretch is taken over on loss of focus, and a widget gets real keyboard focus only
    // in an active window.
    f.show();
    QVERIFY(QTest::qWaitForWindowActive(&f));

    const std::pair<controls::TScrollBar*, int> values[] = {
            {f.PUNCH, 7},    {f.DBAND, 3}, {f.DUMP, 200}, {f.SAF, 100},  {f.UPLIM, 9000},
            {f.LWLIM, 5000}, {f.TMP, 60},  {f.CUR, 70},   {f.SPD1, 100}, {f.STR1, 20}};
    for (const auto& [slider, value] : values)
        slider->SetPosition(value);
    f.RCV_ON->SetChecked(true);
    f.KRKR_OFF->SetChecked(true);
    f.SLAVE_OFF->SetChecked(true);
    // A stretch typed without Enter: PROGRAM takes the focus away first, so it counts.
    f.STR1_E->setFocus();
    f.STR1_E->SetText(QStringLiteral("33"));
    const sim::Block before = rig.ServoBlock();

    f.PROGRAM_BTNClick(f.PROGRAM_BTN);

    QCOMPARE(rig.Status(), QStringLiteral("Vesk>WRITE OK"));
    // Starting from the old block makes the comparison cover the untouched entries too: a write
    // that altered anything else would fail.
    sim::Block expected = before;
    SetDigits(expected, 6, {0, 7, 0, 3, 12, 8, 6, 4});  // punch, dead band, damping, protection
    SetDigits(expected, 14, {6, 7});  // reverse on; rotation, slave off
    SetDigits(expected, 16, {2, 3, 2, 8, 1, 3, 8, 8});  // limiters 9000, 5000
    SetDigits(expected, 28, {3, 12, 4, 6});  // temperature 60, current 70
    // 33 is stored doubled, 66 = 4*16 + 2. Had the slider's earlier 20 been sent, the digits would
    // be {2, 8}.
    SetDigits(expected, 34, {6, 4, 4, 2});  // speed 100, stretch 33 stored twice
    QCOMPARE(rig.ServoBlock(), expected);
    const auto frames = rig.FramesIn();
    QCOMPARE(CountBlockWrites(frames), 1);
    // 0xC0 | 2: the write to ID 2 is the last frame, so nothing follows it on the line.
    QCOMPARE(frames.back()[0], 0xC2);
}

void ParameterPanelTest::programRefusesABlockWithBadCheckWords()
{
    WindowRig rig({.servos = {Servo(2)}});
    TForm1& f = rig.form();
    rig.Select(2, 0);
    rig.line().SetFault(sim::Fault::BadCheckWords);
    const sim::Block before = rig.ServoBlock();

    // Pressed twice to show that the refusal can be repeated: each press brings its own dialog and
    // ends in the same status.
    f.PROGRAM_BTNClick(f.PROGRAM_BTN);
    QCOMPARE(rig.Status(), QStringLiteral("Vesk>WRITE NG"));
    f.PROGRAM_BTNClick(f.PROGRAM_BTN);
    QCOMPARE(rig.Status(), QStringLiteral("Vesk>WRITE NG"));

    QCOMPARE(static_cast<int>(rig.dialogs().dialogs.size()), 2);
    for (const ShownDialog& shown : rig.dialogs().dialogs) {
        QCOMPARE(shown.title, QString::fromUtf8("注意：書き込こみ不可"));
        QVERIFY(shown.wasGlobalTitleForm);
    }
    // The global points at the dialog while it is shown and must be null again afterwards.
    QCOMPARE(TitleForm, nullptr);
    QCOMPARE(rig.ServoBlock(), before);
    QCOMPARE(CountBlockWrites(rig.FramesIn()), 0);
}

void ParameterPanelTest::programAfterAFailedReadShowsNoDialog()
{
    WindowRig rig({.servos = {Servo(2)}});
    TForm1& f = rig.form();
    rig.Select(2, 0);
    // With no answer there is no block to judge, so PROGRAM reports the failure in the status
    // alone; the dialog belongs to a block that came with bad check words.
    rig.line().SetFault(sim::Fault::NoAnswer);
    rig.ShortenTimeOut();  // only the failure is shown here

    f.PROGRAM_BTNClick(f.PROGRAM_BTN);

    QCOMPARE(rig.Status(), QStringLiteral("Vesk>WRITE NG"));
    QVERIFY(rig.dialogs().dialogs.empty());
    QCOMPARE(CountBlockWrites(rig.FramesIn()), 0);
}

void ParameterPanelTest::refusalDialogLayout()
{
    TTitleForm dialog;
    QCOMPARE(dialog.size(), QSize(251, 101));
    // Equal minimum and maximum sizes keep the user from resizing the dialog.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QCOMPARE(dialog.font().pixelSize(), 12);
    QCOMPARE(dialog.windowTitle(), QString::fromUtf8("注意：書き込こみ不可"));
    const std::tuple<QWidget*, QPoint, QString> items[] = {
            {dialog.Label2, {4, 8}, QString::fromUtf8("機器の接続が正しくない可能性があります。")},
            {dialog.Label3, {8, 32}, QString::fromUtf8("・同じＩＤの機器が複数接続されていませんか？")},
            {dialog.Label7, {8, 48}, QString::fromUtf8("・対象外の機器が接続されていませんか？")},
    };
    for (const auto& [label, position, text] : items) {
        QCOMPARE(label->pos(), position);
        QCOMPARE(static_cast<QLabel*>(label)->text(), text);
    }
    QCOMPARE(dialog.Button1->geometry(), QRect(84, 72, 75, 25));
    QCOMPARE(dialog.Button1->text(), QStringLiteral("OK"));
    QVERIFY(!(dialog.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    // 1 is QDialog::Accepted, so OK both closes the dialog and reports acceptance.
    QCOMPARE(dialog.result(), 1);
    QVERIFY(!dialog.isVisible());
}

}  // namespace torvane::ui::panels_test

QTEST_MAIN(torvane::ui::panels_test::ParameterPanelTest)
#include "ParameterPanelTest.moc"
