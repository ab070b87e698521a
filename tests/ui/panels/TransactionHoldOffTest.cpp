// One transaction at a time: a click from the window system and the follow
// timer's ticks that arrive while a block read waits put nothing on the line
// before that transaction ends; the click runs afterwards, once.
//
// The click is injected as the window system delivers it (asynchronously), so
// Qt's hold-back of user input during a transaction's wait is what is tested.
#include <QtTest>

#include <chrono>

#include "WindowRig.h"
#include "WindowSystemInput.h"

namespace torvane::ui::panels_test {

using namespace torvane::ui::test;
namespace {

using std::chrono::milliseconds;

constexpr int kServoId = 1;

bool IsBlockRead(const sim::Bytes& frame)
{
    return frame == sim::Bytes{static_cast<std::uint8_t>(0xA0 | kServoId), 0x00};
}

}  // namespace

class TransactionHoldOffTest : public QObject {
    Q_OBJECT

private slots:
    void clickAndTicksWaitForTheBlockRead();
};

void TransactionHoldOffTest::clickAndTicksWaitForTheBlockRead()
{
    WindowRig rig({.servos = {Servo(kServoId)}});
    TForm1& f = rig.form();
    rig.Select(kServoId, 0);
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));

    int ticksInTransaction = 0;
    const controls::TNotifyEvent tick = f.Tch->OnTimer;
    f.Tch->OnTimer = [&](TObject* sender) {
        ticksInTransaction += f.InTransaction() ? 1 : 0;
        tick(sender);
    };
    int clicks = 0;
    bool clickInTransaction = false;
    const controls::TNotifyEvent click = f.READ_BTN->OnClick;
    f.READ_BTN->OnClick = [&](TObject* sender) {
        ++clicks;
        clickInTransaction = clickInTransaction || f.InTransaction();
        click(sender);
    };

    // The version read leaves FREE on, so the follow timer keeps ticking
    // through its block read, whose first step waits out the whole time-out.
    f.Free->SetChecked(true);
    QVERIFY(f.Tch->Enabled());
    QTest::qWait(250);
    rig.line().ClearTrace();
    QTimer::singleShot(300, &f, [&] { ClickAsTheWindowSystemDoes(f, *f.READ_BTN); });
    f.VER_BTNClick(f.VER_BTN);
    QCOMPARE(rig.Status(), QStringLiteral("VER>READ OK"));

    QTRY_COMPARE_WITH_TIMEOUT(rig.Status(), QStringLiteral("Vesk>READ OK"), 5000);
    QCOMPARE(clicks, 1);
    QVERIFY(!clickInTransaction);
    QVERIFY(ticksInTransaction > 0);

    std::vector<sim::TraceEntry> frames;
    for (const sim::TraceEntry& entry : rig.line().Trace())
        if (entry.kind == sim::TraceKind::FrameIn)
            frames.push_back(entry);
    QVERIFY(frames.size() >= 4);
    // The version read's two steps, a whole time-out apart, nothing between them.
    QVERIFY(IsBlockRead(frames[0].bytes));
    QVERIFY(IsBlockRead(frames[1].bytes));
    QVERIFY(frames[1].time - frames[0].time >= milliseconds(900));
    // Then READ's own block read, after the version read had ended.
    QVERIFY(IsBlockRead(frames[2].bytes) || IsBlockRead(frames[3].bytes));
}

}  // namespace torvane::ui::panels_test

QTEST_MAIN(torvane::ui::panels_test::TransactionHoldOffTest)
#include "TransactionHoldOffTest.moc"
