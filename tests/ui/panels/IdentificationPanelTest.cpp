// The identification panel against the virtual servo: detection at each rate,
// a slave servo, no servo, ID and rate writes, the version read.
#include <QtTest>

#include "WindowRig.h"
#include "comm/CommX.h"
#include "sim/ServoBlock.h"
#include "ui/StatusCaption.h"

namespace torvane::ui::panels_test {

using namespace torvane::ui::test;
namespace {

// Tells the user that stretch, speed and position were not read because the servo is a slave. It
// is compared whole, so any change to the window's wording must be made here too.
const QString kSlaveNotice = QString::fromUtf8("スレーブなので、ストレッチ・スピード・ポジションは読み取っていません");

// A block whose values differ from the window's defaults, so each decoded one shows.
sim::Block DistinctBlock()
{
    sim::Block block = sim::DefaultBlock();
    sim::WriteDigits(block, 6, 2, 7);  // punch
    sim::WriteDigits(block, 16, 4, 9000);  // forward limiter
    // The block holds twice the slider's value: 66 here must show as 33 in STR1.
    sim::WriteDigits(block, 36, 2, 2 * 33);  // stretch
    sim::WriteDigits(block, 32, 2, 0x12);  // version 18
    sim::WriteDigits(block, 54, 2, 230);  // offset
    return block;
}

// Matches the whole four-byte frame, so an ID write such as E7 01 01 01 is not counted.
int CountIdReads(const std::vector<sim::Bytes>& frames)
{
    return static_cast<int>(std::count(frames.begin(), frames.end(), sim::Bytes{0xE0, 0, 0, 0}));
}

}  // namespace

// Each test builds its own rig, sets the boxes and calls the window's handler directly, then
// compares the status, the controls and what reached the line. In the ID box item 0 starts
// detection and ID n is item n + 1; rate indexes 0, 1 and 2 are 115200, 625000 and 1250000.
class IdentificationPanelTest : public QObject {
    Q_OBJECT

private slots:
    void detectsServoAndReadsEverything_data();
    void detectsServoAndReadsEverything();
    void detectionShowsEachValueAtItsStep();
    void detectionOfASlaveLeavesLiveControls();
    void detectionWithoutServoChangesNothing();
    void closingOnAnIdItemSendsNothing();
    void idWriteGivesTheServoItsNewId();
    void failedIdWriteResetsTheIdBox_data();
    void failedIdWriteResetsTheIdBox();
    void rateWriteMovesTheServo();
    void rateWriteWithoutServoWritesNothing();
    void versionRead();
};

// Rates are probed from index 0 upwards, so these rows meet one and two silent rates before the
// servo answers. A servo at index 0 is covered by detectionShowsEachValueAtItsStep.
void IdentificationPanelTest::detectsServoAndReadsEverything_data()
{
    QTest::addColumn<int>("rateIndex");
    QTest::newRow("625000") << 1;
    QTest::newRow("1250000 after two silent rates") << 2;
}

void IdentificationPanelTest::detectsServoAndReadsEverything()
{
    QFETCH(int, rateIndex);
    sim::ServoConfig servo = Servo(5, rateIndex);
    servo.block = DistinctBlock();
    // Must show as 800 on the Move slider, which does not carry the last digit.
    servo.position = 8004;
    WindowRig rig({.servos = {servo}});
    TForm1& f = rig.form();
    // Ticked beforehand so that the later check proves detection unticked it.
    f.Free->SetChecked(true);

    f.IdNumber->SetItemIndex(0);
    f.IdNumberCloseUp(f.IdNumber);

    QCOMPARE(rig.Status(), QStringLiteral("ID>READ OK"));
    QVERIFY(!f.Free->Checked());
    QCOMPARE(f.CommRate->ItemIndex(), rateIndex);
    QCOMPARE(f.IdNumber->ItemIndex(), 6);
    // The else branch stands for index 2 alone; a row for index 0 would need its own rate here.
    QCOMPARE(f.CommX1->BitRate(), rateIndex == 1 ? 625000 : 1250000);
    QCOMPARE(f.VER_E->Text(), QStringLiteral("18"));
    QCOMPARE(f.PUNCH->Position(), 7);
    QCOMPARE(f.PUNCH_E->Text(), QStringLiteral("7"));
    QCOMPARE(f.UPLIM->Position(), 9000);
    QCOMPARE(f.STR1->Position(), 33);
    QCOMPARE(f.OFFSET_E->Tag, 230);
    QCOMPARE(f.OFFSET_E->Text(), QStringLiteral("230"));
    QCOMPARE(f.Move->Position(), 800);
    // The live stretch is a separate reading: STR1 shows the block's 33 while this slider shows
    // 40.
    QCOMPARE(f.Stretch->Position(), 40);
    QCOMPARE(f.Speed->Position(), 90);
    QVERIFY(rig.dialogs().boxes.empty() && rig.dialogs().messages.isEmpty());
    // The free request went to the detected servo.
    QVERIFY(rig.line().Servo(0).freeMode);
}

void IdentificationPanelTest::detectionShowsEachValueAtItsStep()
{
    sim::ServoConfig servo = Servo(5, 0);
    servo.block = DistinctBlock();
    WindowRig rig({.servos = {servo}});
    TForm1& f = rig.form();
    f.CommRate->SetItemIndex(2);  // the probe tries 115200 first and finds the servo there
    // A marker unlike the servo's 18, so it is plain whether the version has been replaced yet.
    f.VER_E->SetText(QStringLiteral("77"));
    // What the boxes show while the block read's first step waits out its
    // receive time-out, and what the version and parameter controls show as
    // the free request starts.
    struct DuringBlockRead {
        int blockReadsStarted = 0;
        bool waiting = false;
        int rateIndex = -1;
        int idIndex = -1;
        QString version;
    } duringBlockRead;
    int blockReads = 0;
    QStringList atFreeRequest;
    FrameWatch watch(f, [&](const std::string& frame) {
        // The counter rises only for block reads, and only the first one queues the snapshot. The
        // zero timer cannot fire inside this callback; it runs once events are processed, which
        // happens while the transaction waits.
        if (frame == "block read ID 5" && ++blockReads == 1)
            QTimer::singleShot(0, &f, [&] {
                // The count is read when the timer fires, not when it is queued. A value of 1
                // therefore shows that the second block read had not started yet.
                duringBlockRead = {blockReads, f.InTransaction(), f.CommRate->ItemIndex(), f.IdNumber->ItemIndex(),
                                   f.VER_E->Text()};
            });
        if (frame == "free request ID 5")
            atFreeRequest << f.VER_E->Text() << f.PUNCH_E->Text() << f.UPLIM_E->Text() << f.OFFSET_E->Text();
    });

    f.IdNumber->SetItemIndex(0);
    f.IdNumberCloseUp(f.IdNumber);

    QCOMPARE(rig.Status(), QStringLiteral("ID>READ OK"));
    QCOMPARE(duringBlockRead.blockReadsStarted, 1);
    QVERIFY(duringBlockRead.waiting);
    // The rate and ID boxes already show the servo that was found, while the version still holds
    // its marker: detection fills the boxes before the block is decoded.
    QCOMPARE(duringBlockRead.rateIndex, 0);
    QCOMPARE(duringBlockRead.idIndex, 6);
    QCOMPARE(duringBlockRead.version, QStringLiteral("77"));
    // The list grows by four texts per free request, so equality also proves that exactly one was
    // sent, after the block's values were on show.
    QCOMPARE(atFreeRequest,
             (QStringList{QStringLiteral("18"), QStringLiteral("7"), QStringLiteral("9000"), QStringLiteral("230")}));
}

void IdentificationPanelTest::detectionOfASlaveLeavesLiveControls()
{
    WindowRig rig({.servos = {Slave(Servo(5, 1))}});
    TForm1& f = rig.form();
    // Markers that a live read would overwrite; finding them unchanged below shows that the
    // slave's live values were left alone.
    f.Move->SetPosition(1000);
    f.Stretch->SetPosition(11);
    f.Speed->SetPosition(12);

    f.IdNumber->SetItemIndex(0);
    f.IdNumberCloseUp(f.IdNumber);

    QCOMPARE(rig.Status(), QStringLiteral("ID>READ OK"));
    QVERIFY(rig.dialogs().boxes.empty());
    QCOMPARE(rig.dialogs().messages, QStringList{kSlaveNotice});
    QVERIFY(f.SLAVE_ON->Checked());
    QCOMPARE(f.Move->Position(), 1000);
    QCOMPARE(f.Stretch->Position(), 11);
    QCOMPARE(f.Speed->Position(), 12);
    // A slave must not be sent the free request that ends detection of an ordinary servo.
    QVERIFY(!rig.line().Servo(0).freeMode);
}

void IdentificationPanelTest::detectionWithoutServoChangesNothing()
{
    WindowRig rig;
    rig.line().SetFault(sim::Fault::NoAnswer);
    rig.ShortenTimeOut();  // three silent probes; only the failure is shown here
    TForm1& f = rig.form();
    f.CommRate->SetItemIndex(2);
    f.VER_E->SetText(QStringLiteral("77"));

    f.IdNumber->SetItemIndex(0);
    f.IdNumberCloseUp(f.IdNumber);

    QCOMPARE(rig.Status(), QStringLiteral("ID>READ NG"));
    QCOMPARE(f.CommRate->ItemIndex(), 2);
    QCOMPARE(f.IdNumber->ItemIndex(), 0);
    QCOMPARE(f.VER_E->Text(), QStringLiteral("77"));
    QCOMPARE(f.CommX1->BitRate(), 1250000);
    const auto frames = rig.FramesIn();
    // Three frames in total, all of them ID reads: after the last silent rate neither a block read
    // nor a free request follows.
    QCOMPARE(static_cast<int>(frames.size()), 3);
    QCOMPARE(CountIdReads(frames), 3);
}

void IdentificationPanelTest::closingOnAnIdItemSendsNothing()
{
    WindowRig rig;
    TForm1& f = rig.form();
    // Closing the box unticks Free even on a plain ID item, yet that change must not reach the
    // line.
    f.Free->SetChecked(true);
    const QString caption = f.Caption();

    f.IdNumber->SetItemIndex(3);
    f.IdNumberCloseUp(f.IdNumber);

    QVERIFY(!f.Free->Checked());
    QCOMPARE(f.Caption(), caption);
    // Gives a frame sent late, from a timer or the event loop, time to arrive before the line is
    // declared silent.
    QTest::qWait(50);
    QVERIFY(rig.FramesIn().empty());
}

void IdentificationPanelTest::idWriteGivesTheServoItsNewId()
{
    WindowRig rig({.servos = {Servo(1)}});
    TForm1& f = rig.form();
    // The box holds the new ID, 7, while the servo still answers as 1; the write needs no
    // knowledge of the old ID.
    rig.Select(7, 0);

    f.WRID_BTNClick(f.WRID_BTN);

    QCOMPARE(rig.Status(), QStringLiteral("ID>WRITE OK"));
    QCOMPARE(f.IdNumber->ItemIndex(), 8);
    QCOMPARE(rig.line().Servo(0).id, 7);
    // The first byte is 0xE0 | 7, the new ID in the low five bits. Three 0x01 bytes set it apart
    // from an ID read, which has zeros there.
    QCOMPARE(rig.FramesIn().front(), (sim::Bytes{0xE7, 0x01, 0x01, 0x01}));

    // Detecting again shows that the servo really answers as ID 7, and that the box was not merely
    // left at item 8.
    f.IdNumber->SetItemIndex(0);
    f.IdNumberCloseUp(f.IdNumber);
    QCOMPARE(rig.Status(), QStringLiteral("ID>READ OK"));
    QCOMPARE(f.IdNumber->ItemIndex(), 8);
}

void IdentificationPanelTest::failedIdWriteResetsTheIdBox_data()
{
    QTest::addColumn<int>("fault");
    QTest::newRow("no answer") << static_cast<int>(sim::Fault::NoAnswer);
    // Here an answer does arrive, so the write has to be judged by its content and not just by the
    // lack of a time-out.
    QTest::newRow("answered by another command byte") << static_cast<int>(sim::Fault::WrongEcho);
}

void IdentificationPanelTest::failedIdWriteResetsTheIdBox()
{
    QFETCH(int, fault);
    WindowRig rig({.servos = {Servo(1)}});
    rig.line().SetFault(static_cast<sim::Fault>(fault));
    rig.ShortenTimeOut();  // only the failure is shown here
    TForm1& f = rig.form();
    rig.Select(7, 0);

    f.WRID_BTNClick(f.WRID_BTN);

    QCOMPARE(rig.Status(), QStringLiteral("ID>WRITE NG"));
    // After a failure the box names neither the old ID nor the attempted one, but returns to the
    // detection item.
    QCOMPARE(f.IdNumber->ItemIndex(), 0);
}

void IdentificationPanelTest::rateWriteMovesTheServo()
{
    WindowRig rig({.servos = {Servo(3, 0)}});
    TForm1& f = rig.form();
    const sim::Block before = rig.ServoBlock();
    // This is the rate to write, not the one in use: the servo still listens at 115200 and has to
    // be found there first.
    f.CommRate->SetItemIndex(2);

    f.RATE_BTNClick(f.RATE_BTN);

    QCOMPARE(rig.Status(), QStringLiteral("RATE>WRITE OK"));
    // ID 3 was never selected by the test, so item 4 shows that the handler found the servo by
    // probing.
    QCOMPARE(f.IdNumber->ItemIndex(), 4);
    QCOMPARE(f.CommRate->ItemIndex(), 2);
    // The port stays at the rate the write went out on, although the box shows the new one. The
    // detection at the end then finds the servo at index 2.
    QCOMPARE(f.CommX1->BitRate(), 115200);
    const sim::Block after = rig.ServoBlock();
    // The rate code spans elements 26 and 27. Going from code 10 to code 0 alters only the second,
    // and any other difference would mean the write damaged the rest of the block.
    QCOMPARE(DifferingPositions(before, after), (std::vector<int>{27}));  // 0, 10 -> 0, 0
    QCOMPARE(after[26], 0);
    QCOMPARE(after[27], 0);
    QCOMPARE(rig.line().Servo(0).rateCode, 0);

    f.IdNumber->SetItemIndex(0);
    f.IdNumberCloseUp(f.IdNumber);
    QCOMPARE(rig.Status(), QStringLiteral("ID>READ OK"));
    QCOMPARE(f.CommRate->ItemIndex(), 2);
}

void IdentificationPanelTest::rateWriteWithoutServoWritesNothing()
{
    WindowRig rig;
    rig.line().SetFault(sim::Fault::NoAnswer);
    rig.ShortenTimeOut();  // three silent probes; only the failure is shown here
    TForm1& f = rig.form();
    rig.Select(4, 1);

    f.RATE_BTNClick(f.RATE_BTN);

    // Unlike a failed detection, this leaves no NG status: the caption is back to the plain title.
    QCOMPARE(f.Caption(), QString::fromUtf8(kBaseTitle));
    QCOMPARE(f.IdNumber->ItemIndex(), 5);
    // The selected rate, not 1250000 where the probing ends, so the port has been put back.
    QCOMPARE(f.CommX1->BitRate(), 625000);
    const auto frames = rig.FramesIn();
    QCOMPARE(CountIdReads(frames), 3);
    QCOMPARE(static_cast<int>(frames.size()), 3);
}

void IdentificationPanelTest::versionRead()
{
    WindowRig rig({.servos = {Servo(2)}});
    TForm1& f = rig.form();

    // With no ID chosen the handler only asks for one in the status and sends nothing.
    f.IdNumber->SetItemIndex(0);
    f.VER_BTNClick(f.VER_BTN);
    QCOMPARE(rig.Status(), QString::fromUtf8("ＩＤを選択してください"));
    QTest::qWait(50);
    QVERIFY(rig.FramesIn().empty());

    rig.Select(2, 0);
    f.VER_BTNClick(f.VER_BTN);
    QCOMPARE(rig.Status(), QStringLiteral("VER>READ OK"));
    QCOMPARE(f.VER_E->Text(), QStringLiteral("18"));

    rig.line().SetFault(sim::Fault::NoAnswer);
    rig.ShortenTimeOut();  // only the failure is shown from here on
    f.VER_BTNClick(f.VER_BTN);
    QCOMPARE(rig.Status(), QStringLiteral("VER>READ NG"));
    // A failed version read empties the box, whereas a failed detection leaves the old text
    // standing.
    QCOMPARE(f.VER_E->Text(), QString());
}

}  // namespace torvane::ui::panels_test

// Stands outside the namespace, hence the qualified name. The moc include has to follow the class,
// because a Q_OBJECT class declared in a .cpp file gets its meta-object code that way.
QTEST_MAIN(torvane::ui::panels_test::IdentificationPanelTest)
#include "IdentificationPanelTest.moc"
