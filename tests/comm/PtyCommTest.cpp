// The component against a real pseudo-terminal: the master side plays the line.
#include <QTimer>

#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "CommTestSupport.h"
#include "comm/CommX.h"
#include "comm/EventLoopWaitHook.h"
#include "platform/LinuxTermios2.h"

namespace torvane::comm {
namespace {

using test::ProcessEventsUntil;
using test::PtyLine;

class PtyComm : public ::testing::Test {
protected:
    // Waits run the event loop, as in the window, so timers can act during them.
    PtyComm() { comm.SetWaitHook(std::make_shared<EventLoopWaitHook>()); }

    // Expects a closed port: the setters then just store their values and OpenPort applies them
    // together. The order of the setters among themselves does not matter here, but OpenPort has
    // to come last.
    void OpenAt(int bitRate)
    {
        comm.SetPortMapDirectory(line.PortMapDirectory());
        comm.SetPortNo(line.PortNo());
        comm.SetBitRate(bitRate);
        comm.SetParityBit(cpbEven);
        comm.SetStopBit(csb2);
        comm.SetFlowCtrl(cfcNone);
        comm.SetTimeOutReceive(1000);
        comm.OpenPort();
    }

    // Declared before comm, so comm is destroyed first and closes its port while the
    // pseudo-terminal still exists.
    PtyLine line;
    TCommX comm;
};

class PtyCommRate : public PtyComm, public ::testing::WithParamInterface<int> {};

TEST_P(PtyCommRate, OpeningConfigures8E2AsSeenFromTheOtherSide)
{
    OpenAt(GetParam());
    platform::KernelTermios seen;
    // Both ends of a pseudo-terminal share one set of line settings, so asking the master shows
    // what the component set on the slave.
    ASSERT_EQ(platform::GetKernelTermios(line.Master(), seen), 0);
    EXPECT_EQ(seen.ospeed, static_cast<std::uint32_t>(GetParam()));
    EXPECT_EQ(seen.ispeed, static_cast<std::uint32_t>(GetParam()));
    EXPECT_EQ(seen.cflag & CSIZE, static_cast<std::uint32_t>(CS8));
    EXPECT_TRUE(seen.cflag & CSTOPB);
    EXPECT_EQ(seen.lflag & (ICANON | ECHO), 0u) << "the line must be raw";
    EXPECT_EQ(comm.DevicePath(), (line.PortMapDirectory() / "COM7").string());
    EXPECT_NE(comm.Handle(), kInvalidHandleValue);
}

// Linux has no Bxxx constant for 625000 and 1250000, so these two rates succeed only if the speed
// is passed as a plain number.
INSTANTIATE_TEST_SUITE_P(ServoRates, PtyCommRate, ::testing::Values(115200, 625000, 1250000));

TEST_F(PtyComm, OddParityAndOnlyOddParityReachesTheLine)
{
    // A pseudo-terminal drops PARENB but keeps PARODD, so this much of the
    // parity setting can be seen from the other side.
    OpenAt(115200);
    // Odd stands between the other two on purpose: the step to cpbNone shows that PARODD is
    // cleared again and not merely left unset.
    for (auto [parity, odd] : {std::pair{cpbEven, false}, std::pair{cpbOdd, true}, std::pair{cpbNone, false}}) {
        comm.SetParityBit(parity);
        platform::KernelTermios seen;
        ASSERT_EQ(platform::GetKernelTermios(line.Master(), seen), 0);
        EXPECT_EQ((seen.cflag & PARODD) != 0, odd) << int(parity);
    }
}

TEST_F(PtyComm, QueuedBytesArriveCompleteAndInOrder)
{
    // A small block cuts the data into many pieces: the first write of 4321 bytes makes 43 full
    // blocks and one of 21. The pattern repeats every 251 bytes, which does not line up with 100,
    // so a lost or swapped block shows.
    comm.SetBufLenTrans(100);
    OpenAt(115200);
    std::string expected;
    for (int i = 0; i < 5000; ++i)
        expected.push_back(static_cast<char>(i * 7 % 251));
    // The length is given because a string built from the literal alone would end at the leading
    // zero byte.
    std::string tail("\x00\x80\xFF", 3);
    ASSERT_TRUE(comm.WriteString(expected.substr(0, 4321)));
    ASSERT_TRUE(comm.Write(expected.data() + 4321, 5000 - 4321));
    ASSERT_TRUE(comm.WriteString(tail));
    EXPECT_EQ(line.Receive(5003), expected + tail);
}

TEST_F(PtyComm, ReadReturnsTheFullCountOrWhatCameByTheTimeOut)
{
    OpenAt(115200);
    // Shortened after the open because two of the rows wait for the whole time-out.
    comm.SetTimeOutReceive(200);
    struct Case {
        std::string arriving;
        int asked;
        int expected;
    } cases[] = {{"\x01\x02\x03\x04\x05", 5, 5}, {"abcdefgh", 5, 5}, {"abc", 5, 3}, {"", 5, 0}};
    for (const auto& c : cases) {
        // Row two sends 8 bytes and reads 5, so "fgh" stays behind. Without the purge, row three
        // would read "fghab" instead of timing out with "abc".
        comm.PurgeReceive();
        if (!c.arriving.empty())
            line.Send(c.arriving);
        char buffer[16] = {};
        EXPECT_EQ(comm.Read(buffer, c.asked), c.expected) << c.arriving;
        EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(c.expected)),
                  c.arriving.substr(0, static_cast<std::size_t>(c.expected)));
    }
}

TEST_F(PtyComm, ReadGetsBytesThatArriveWhileItWaits)
{
    OpenAt(115200);
    // The bytes come in two parts, at about 50 and 70 ms, well inside the 1000 ms time-out. Read
    // must therefore go on waiting after "he" and not return 2.
    std::thread peer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        line.Send("he");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        line.Send("llo");
    });
    char buffer[5];
    EXPECT_EQ(comm.Read(buffer, 5), 5);
    peer.join();
    EXPECT_EQ(std::string(buffer, 5), "hello");
}

TEST_F(PtyComm, ReadOnAClosedPortOrWithoutBufferIsMinusOne)
{
    char buffer[4];
    // -1 means that the read could not be done; a time-out without data gives 0 instead.
    EXPECT_EQ(comm.Read(buffer, 4), -1);
    OpenAt(115200);
    EXPECT_EQ(comm.Read(nullptr, 4), -1);
}

TEST_F(PtyComm, ReadWaitingWhenAHandlerClosesPurgesOrReopensIsMinusOne)
{
    OpenAt(115200);
    // Longer than the 2 seconds allowed below, so a Read that merely ran into its time-out would
    // fail the test.
    comm.SetTimeOutReceive(3000);
    const std::function<void()> interruptions[] = {
            [&] { comm.ClosePort(); },
            [&] { comm.PurgeReceive(); },
            [&] {
                // The port is open again by the time Read looks, so checking IsOpen() would not be
                // enough: the wait belongs to the earlier opening and has to end with -1.
                comm.ClosePort();
                comm.OpenPort();
            },
    };
    for (const auto& interrupt : interruptions) {
        // The first interruption leaves the port closed, and the next one needs an open port to
        // wait on.
        if (!comm.IsOpen())
            comm.OpenPort();
        QTimer::singleShot(30, interrupt);
        char buffer[4];
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(comm.Read(buffer, 4), -1);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
}

TEST_F(PtyComm, TimersRunWhileReadWaits)
{
    OpenAt(115200);
    comm.SetTimeOutReceive(300);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    char buffer[1];
    EXPECT_EQ(comm.Read(buffer, 1), 0);
    // About 15 ticks fit into 300 ms at 20 ms each; asking for 3 leaves room for a slow machine.
    EXPECT_GE(ticks, 3);
}

TEST_F(PtyComm, ReadEndsWhenTheLineHangsUp)
{
    OpenAt(115200);
    QTimer::singleShot(30, [&] { line.CloseMaster(); });
    char buffer[4];
    const auto start = std::chrono::steady_clock::now();
    // The time-out of 1000 ms would also end the read within the limit, but with 0. The -1 is what
    // shows that the hang-up was noticed.
    EXPECT_EQ(comm.Read(buffer, 4), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    comm.ClosePort();
}

TEST_F(PtyComm, OnReceiveReportsArrivingData)
{
    int reported = 0;
    comm.OnReceive = [&](TCustomCommX* sender, int size) {
        EXPECT_EQ(sender, &comm);
        reported = size;
    };
    OpenAt(115200);
    line.Send("four");
    ASSERT_TRUE(ProcessEventsUntil([&] { return reported != 0; }));
    EXPECT_EQ(reported, 4);
    // Reporting does not consume anything: the four bytes are still there for a later Read.
    EXPECT_EQ(comm.InQueueCount(), 4);
}

TEST_F(PtyComm, HandlerMayCloseThePortInsideANotification)
{
    int calls = 0;
    comm.OnReceive = [&](TCustomCommX* sender, int) {
        ++calls;
        // The port is closed from inside the notification that one of its own workers is waiting
        // on, so ClosePort must not wait for that notification to finish first.
        sender->ClosePort();
    };
    OpenAt(115200);
    line.Send("x");
    ASSERT_TRUE(ProcessEventsUntil([&] { return !comm.IsOpen(); }));
    EXPECT_EQ(calls, 1);
}

TEST_F(PtyComm, ClosingWhileAWorkerWaitsInANotificationNeitherHangsNorDeliversLater)
{
    int calls = 0;
    comm.OnReceive = [&](TCustomCommX*, int) { ++calls; };
    OpenAt(115200);
    line.Send("x");
    // No event loop runs here: the receive worker sits in its notification.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start = std::chrono::steady_clock::now();
    comm.ClosePort();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // May be 0 or 1: whether the close still hands over the waiting notification is left open.
    // What counts is that the number does not grow afterwards.
    const int callsWhileOpen = calls;
    test::ProcessEventsFor(50);
    EXPECT_EQ(calls, callsWhileOpen) << "nothing may arrive after the port closed";
}

TEST_F(PtyComm, ReopeningAfterCloseWorks)
{
    OpenAt(115200);
    comm.ClosePort();
    EXPECT_EQ(comm.Handle(), kInvalidHandleValue);
    comm.OpenPort();
    ASSERT_TRUE(comm.WriteString("ping"));
    EXPECT_EQ(line.Receive(4), "ping");
    line.Send("pong");
    char buffer[4];
    ASSERT_EQ(comm.Read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "pong");
}

TEST_F(PtyComm, AssigningPortNoReopensEvenForTheSameNumber)
{
    OpenAt(115200);
    // With a handler set, the receive worker is watching the line while the port number is
    // assigned.
    comm.OnReceive = [](TCustomCommX*, int) {};
    comm.SetPortNo(line.PortNo());
    EXPECT_TRUE(comm.IsOpen());
    ASSERT_TRUE(comm.WriteString("again"));
    EXPECT_EQ(line.Receive(5), "again");
}

TEST_F(PtyComm, OpeningFailuresCarryTheExactTextAndTheReason)
{
    struct Case {
        int portNo;
        TCommLanguage language;
        const char* message;
        int errorNumber;
    } cases[] = {
            {42, clJapanese, "ポートをオープンできませんでした", ENOENT},
            {42, clEnglish, "Can not open port.", ENOENT},
            {0, clEnglish, "Can not open port.", EINVAL},
            {100000000, clEnglish, "Can not open port.", EINVAL},
    };
    comm.SetPortMapDirectory(line.PortMapDirectory());
    for (const auto& c : cases) {
        comm.SetPortNo(c.portNo);
        comm.SetLanguage(c.language);
        try {
            comm.OpenPort();
            ADD_FAILURE() << "COM" << c.portNo << " opened";
        } catch (const ECommError& e) {
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(e.ErrorNumber(), c.errorNumber);
            EXPECT_FALSE(e.SystemReason().empty());
        }
        EXPECT_EQ(comm.Handle(), kInvalidHandleValue);
    }
}

TEST_F(PtyComm, OpeningTwiceSaysAlreadyOpenAndLeavesThePortAlone)
{
    OpenAt(115200);
    // The handle is compared at the end, after two refused opens, to show that neither replaced
    // nor closed the running port.
    const auto handle = comm.Handle();
    for (auto [language, message] : {std::pair{clJapanese, "ポートは、すでにオープンされています"},
                                     std::pair{clEnglish, "Port is already open."}}) {
        comm.SetLanguage(language);
        try {
            comm.OpenPort();
            ADD_FAILURE();
        } catch (const ECommError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
    EXPECT_EQ(comm.Handle(), handle);
}

TEST_F(PtyComm, APortHeldByAnotherComponentIsBusy)
{
    OpenAt(115200);
    TCommX other;
    other.SetPortMapDirectory(line.PortMapDirectory());
    other.SetPortNo(line.PortNo());
    try {
        other.OpenPort();
        ADD_FAILURE();
    } catch (const ECommError& e) {
        EXPECT_EQ(e.ErrorNumber(), EBUSY);
        EXPECT_EQ(e.DevicePath(), (line.PortMapDirectory() / "COM7").string());
    }
}

TEST_F(PtyComm, SettingsOutsideTheRangeRaiseAndLeaveThePortUsable)
{
    OpenAt(115200);
    comm.SetLanguage(clEnglish);
    try {
        comm.SetBitRate(5);
        ADD_FAILURE();
    } catch (const ECommError& e) {
        EXPECT_STREQ(e.what(), "Bitrate configuration error.");
    }
    try {
        // The refused value is stored all the same: the block size stays 0, which is why the write
        // below returns false until SetBufLenTrans(64) puts in a usable one.
        comm.SetBufLenTrans(0);
        ADD_FAILURE();
    } catch (const ECommError& e) {
        EXPECT_STREQ(e.what(), "Comport buffer can not be ready.");
    }
    EXPECT_TRUE(comm.IsOpen());
    EXPECT_FALSE(comm.WriteString("lost")) << "a block size below 1 cannot queue anything";
    comm.SetBufLenTrans(64);
    // The refused rate of 5 is kept in the same way, so it too has to be replaced before the line
    // is used again.
    comm.SetBitRate(115200);
    ASSERT_TRUE(comm.WriteString("kept"));
    EXPECT_EQ(line.Receive(4), "kept");
}

}  // namespace
}  // namespace torvane::comm
