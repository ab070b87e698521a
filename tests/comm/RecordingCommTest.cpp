// The component against the recording fake: exact control words, call order,
// failure texts and the events a pseudo-terminal cannot produce.
#include <QTimer>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "CommTestSupport.h"
#include "CommNotifier.h"
#include "comm/CommX.h"
#include "comm/EventLoopWaitHook.h"
#include "platform/RecordingCommApi.h"

namespace torvane::comm {
namespace {

using platform::RecordingCommApi;
using Call = RecordingCommApi::Call;

}  // namespace
}  // namespace torvane::comm

namespace torvane::platform {
// Has to stand in the namespace of Call: GoogleTest finds PrintTo by the type of its argument, and
// otherwise a failed comparison would show raw bytes. std::dec is restored because the stream goes
// on being used after this.
void PrintTo(const RecordingCommApi::Call& call, std::ostream* os)
{
    *os << call.name << "(0x" << std::hex << call.a << ", 0x" << call.b << std::dec << ")";
}
}  // namespace torvane::platform

namespace torvane::comm {
namespace {

class RecordedComm : public ::testing::Test {
protected:
    RecordedComm()
    {
        // The recording device never opens it; the link must only be listable.
        std::filesystem::create_symlink(line.SlavePath(), line.PortMapDirectory() / "COM3");
        comm.SetPortMapDirectory(line.PortMapDirectory());
        comm.SetPortNo(3);
        // Waits run the event loop, as in the window, so timers can act during them.
        comm.SetWaitHook(std::make_shared<EventLoopWaitHook>());
    }

    // The main window's settings.
    void OpenLikeTheWindow()
    {
        // The port is still closed here, so these values reach the recording device during
        // OpenPort, mixed with the component's defaults for whatever is not set, such as the
        // 2048-byte buffers.
        comm.SetBitRate(115200);
        comm.SetParityBit(cpbEven);
        comm.SetStopBit(csb2);
        comm.SetFlowCtrl(cfcNone);
        comm.SetTimeOutReceive(1000);
        comm.OpenPort();
    }

    // Keeps the order in which the calls were made, whatever the order of `names`. Tests use it
    // where other calls may fall in between and only the relation among the chosen ones is of
    // interest.
    std::vector<Call> CallsNamed(std::initializer_list<std::string> names)
    {
        std::vector<Call> picked;
        for (const auto& call : api->Calls())
            for (const auto& name : names)
                if (call.name == name)
                    picked.push_back(call);
        return picked;
    }

    test::PtyLine line;  // only for its private port-map directory and a terminal to link
    // Shared with the component, so a test can steer the device and read its record while the port
    // is open and after it is closed. It stands before comm because comm is built from it.
    std::shared_ptr<RecordingCommApi> api = std::make_shared<RecordingCommApi>();
    TCommX comm{api};
};

TEST_F(RecordedComm, DefaultsAreThoseOfTheComponent)
{
    // Built without the recording device, but never opened, so no real port is touched.
    TCommX fresh;
    EXPECT_EQ(fresh.PortNo(), 1);
    EXPECT_EQ(fresh.BitRate(), 9600);
    EXPECT_EQ(fresh.CharSize(), 8);
    EXPECT_EQ(fresh.ParityBit(), cpbNone);
    EXPECT_EQ(fresh.StopBit(), csb1);
    EXPECT_EQ(fresh.FlowCtrl(), cfcRtsCts);
    EXPECT_EQ(fresh.TimeOutTrans(), 3000);
    EXPECT_EQ(fresh.TimeOutReceive(), 3000);
    EXPECT_EQ(fresh.XonChar(), 17);
    EXPECT_EQ(fresh.XoffChar(), 19);
    EXPECT_EQ(fresh.BufLenTrans(), 2048);
    EXPECT_EQ(fresh.BufLenReceive(), 2048);
    EXPECT_EQ(fresh.Language(), clJapanese);
    EXPECT_EQ(fresh.Handle(), 0xFFFFFFFFu);
}

TEST_F(RecordedComm, OpeningProgramsTheDeviceInOrder)
{
    OpenLikeTheWindow();
    EXPECT_EQ(api->OpenedPath(), (line.PortMapDirectory() / "COM3").string());
    // The number after SetCommState is the flag word. It is 0 until the flow control is applied
    // and 0x1013, the word for cfcNone, from then on. SetupComm lists the receive size before the
    // transmit size.
    const std::vector<Call> expected = {{"Open"},
                                        {"SetupComm", 2048, 2048},
                                        {"PurgeComm", 5},
                                        {"PurgeComm", 0x0A},
                                        {"GetCommState"},
                                        {"SetCommState", 0},
                                        {"SetCommState", 0},
                                        {"SetCommState", 0},
                                        {"SetCommState", 0},
                                        {"SetCommState", 0x1013},
                                        {"GetCommTimeouts"},
                                        {"SetCommTimeouts"},
                                        {"SetCommState", 0x1013},
                                        {"SetCommState", 0x1013},
                                        {"SetCommMask", 0x00C1}};
    EXPECT_EQ(api->Calls(), expected);
    // Each SetCommState is recorded with its whole state, so the last one shows what the device
    // ends up with after the step-by-step setup.
    const auto last = api->CommStates().back();
    EXPECT_EQ(last.BaudRate, 115200u);
    EXPECT_EQ(last.ByteSize, 8);
    EXPECT_EQ(last.Parity, platform::kEvenParity);
    EXPECT_EQ(last.StopBits, platform::kTwoStopBits);
    EXPECT_EQ(last.XonChar, 17);
    EXPECT_EQ(last.XoffChar, 19);
    // The 1000 comes from SetTimeOutReceive in OpenLikeTheWindow, the 3000 is the default of
    // TimeOutTrans.
    EXPECT_EQ(api->Timeouts(), (platform::CommTimeouts{0xFFFFFFFF, 0, 1000, 0, 3000}));
}

TEST_F(RecordedComm, FlowControlProgramsItsFlagWordAndXonXoffLimits)
{
    OpenLikeTheWindow();
    // cfcHalfLow shares its word with cfcNone, and cfcHalfHigh differs from both by the bit 0x1000
    // alone. What sets the half-duplex modes apart beyond that is the calls around a burst,
    // checked in HalfDuplexModesDriveRtsAroundABurst.
    const std::pair<TCommFlowCtrls, std::uint32_t> modes[] = {{cfcRtsCts, 0x2017},  {cfcDtrDsr, 0x102B},
                                                              {cfcXonXoff, 0x1313}, {cfcHalfHigh, 0x0013},
                                                              {cfcHalfLow, 0x1013}, {cfcNone, 0x1013}};
    for (auto [mode, word] : modes) {
        comm.SetFlowCtrl(mode);
        const auto dcb = api->CommStates().back();
        EXPECT_EQ(dcb.Flags, word) << int(mode);
        // A quarter of the receive buffer: 2048 / 4 = 512. It is the same for every mode, also for
        // those without Xon/Xoff.
        EXPECT_EQ(dcb.XonLim, 512);
        EXPECT_EQ(dcb.XoffLim, 512);
    }
}

TEST_F(RecordedComm, ReceiveBufferSizeMovesTheLimits)
{
    OpenLikeTheWindow();
    api->ClearCalls();
    comm.SetBufLenReceive(1000);
    // The buffers are set first and the state with the new limits follows. The transmit size is
    // passed along unchanged, and the limits become 1000 / 4 = 250.
    EXPECT_EQ(api->Calls().front(), (Call{"SetupComm", 1000, 2048}));
    EXPECT_EQ(api->CommStates().back().XonLim, 250);
    EXPECT_EQ(api->CommStates().back().XoffLim, 250);
}

TEST_F(RecordedComm, OnAClosedPortSettingsAreOnlyStored)
{
    comm.SetBitRate(625000);
    comm.SetFlowCtrl(cfcXonXoff);
    comm.SetBufLenReceive(1000);
    comm.SetTimeOutTrans(10);
    comm.SetRts(true);
    comm.PurgeReceive();
    comm.FlushTransmit();
    comm.ClosePort();
    char buffer[1];
    EXPECT_EQ(comm.Read(buffer, 1), -1);
    // Checked before OpenPort below, which fills the record; up to here not one of the calls above
    // may have reached the device.
    EXPECT_TRUE(api->Calls().empty());
    EXPECT_EQ(comm.InQueueCount(), 0);
    EXPECT_FALSE(comm.WriteString("x"));
    // Writing nothing succeeds even on a closed port, and a null pointer is accepted along with
    // the length 0. A single byte, as in the line above, already fails.
    EXPECT_TRUE(comm.WriteString(""));
    EXPECT_TRUE(comm.Write(nullptr, 0));
    comm.OpenPort();
    EXPECT_EQ(api->CommStates().back().BaudRate, 625000u);
    EXPECT_EQ(api->CommStates().back().Flags, 0x1313u);
}

TEST_F(RecordedComm, AFailedSettingRaisesItsTextAndKeepsThePortOpen)
{
    OpenLikeTheWindow();
    struct Case {
        std::function<void()> assign;
        const char* japanese;
        const char* english;
    } cases[] = {
            {[&] { comm.SetBitRate(9600); }, "通信速度の設定でエラーが発生しました", "Bitrate configuration error."},
            {[&] { comm.SetCharSize(7); }, "通信ビット数の設定でエラーが発生しました", "Data bit configuration error."},
            {[&] { comm.SetParityBit(cpbOdd); }, "通信パリティチェックの設定でエラーが発生しました",
             "Parity configuration error."},
            {[&] { comm.SetStopBit(csb1); }, "通信ストップビット数の設定でエラーが発生しました",
             "Stop bit configuration error."},
            {[&] { comm.SetFlowCtrl(cfcRtsCts); }, "通信フロー制御の設定で失敗しました",
             "Flow control configuration error."},
            {[&] { comm.SetXonChar(1); }, "Xon文字の設定でエラーが発生しました", "Xon charactor configuration error."},
            {[&] { comm.SetXoffChar(2); }, "Xoff文字の設定でエラーが発生しました",
             "Xoff charactor configuration error."},
    };
    // Stays in force until the end of the test, so each of the assignments below fails at the
    // device, in both languages.
    api->Fail("SetCommState", EIO);
    for (const auto& c : cases) {
        for (auto [language, text] : {std::pair{clJapanese, c.japanese}, std::pair{clEnglish, c.english}}) {
            comm.SetLanguage(language);
            try {
                // Runs twice with the same value, once per language. The second run has to fail as
                // well, so a setter must go to the device even when the value equals the stored
                // one.
                c.assign();
                ADD_FAILURE() << text;
            } catch (const ECommError& e) {
                EXPECT_STREQ(e.what(), text);
                EXPECT_EQ(e.ErrorNumber(), EIO);
            }
        }
    }
    api->Fail("SetCommTimeouts", EIO);
    EXPECT_THROW(comm.SetTimeOutReceive(5), ECommError);
    api->Fail("SetupComm", EIO);
    comm.SetLanguage(clEnglish);
    try {
        comm.SetBufLenTrans(100);
        ADD_FAILURE();
    } catch (const ECommError& e) {
        EXPECT_STREQ(e.what(), "Comport buffer can not be ready.");
    }
    EXPECT_TRUE(comm.IsOpen());
    EXPECT_EQ(comm.BitRate(), 9600);
    EXPECT_EQ(api->CommStates().back().XoffChar, 2) << "the copy keeps every new value";
    // The fake records a state also when the call is made to fail, so the last entry shows that
    // the rate refused at the start was carried through every later attempt.
    EXPECT_EQ(api->CommStates().back().BaudRate, 9600u);
}

TEST_F(RecordedComm, AFailureInsideOpenPortLeavesThePortClosed)
{
    // This step comes after the device was opened, so the component has to undo the open itself:
    // hence the Close expected as the last call. The text is that of the failing setting, not "Can
    // not open port."
    api->Fail("SetCommTimeouts", EIO);
    comm.SetLanguage(clEnglish);
    try {
        OpenLikeTheWindow();
        ADD_FAILURE();
    } catch (const ECommError& e) {
        EXPECT_STREQ(e.what(), "Timeout configuration error.");
    }
    EXPECT_FALSE(comm.IsOpen());
    EXPECT_EQ(api->Calls().back().name, "Close");
}

TEST_F(RecordedComm, LongWritesGoOutInBlocksOfBufLenTrans)
{
    OpenLikeTheWindow();
    std::string data(5000, 'x');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i % 253);
    ASSERT_TRUE(comm.WriteString(data));
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return api->Written().size() == data.size(); }));
    EXPECT_EQ(api->Written(), data);
    // 2048 + 2048 + 904 = 5000. The pattern has a period of 253, so the blocks start with
    // different bytes (0, 24 and 48) and a swapped pair would show in the comparison above.
    const std::vector<Call> writes = {{"Write", 2048}, {"Write", 2048}, {"Write", 904}};
    EXPECT_EQ(CallsNamed({"Write"}), writes);
}

TEST_F(RecordedComm, FlushTransmitDropsQueuedBlocksAndLaterWritesGoOut)
{
    // With 4-byte blocks the 18 characters below make five blocks, so the flush has to deal with
    // blocks still queued and not just with a single one held by the device.
    comm.SetBufLenTrans(4);
    OpenLikeTheWindow();
    api->HoldWrites(true);
    ASSERT_TRUE(comm.WriteString("never sent, twelve"));
    const auto start = std::chrono::steady_clock::now();
    comm.FlushTransmit();
    // Shorter than the 3000 ms default of TimeOutTrans, so the flush must release the held write
    // itself and not wait for it to give up.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    api->HoldWrites(false);
    ASSERT_TRUE(comm.WriteString("ok"));
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return !api->Written().empty(); }));
    EXPECT_EQ(api->Written(), "ok");
}

TEST_F(RecordedComm, WriteWaitingForFreeBlocksFailsWhenThePortCloses)
{
    comm.SetBufLenTrans(1);
    OpenLikeTheWindow();
    api->HoldWrites(true);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);
    // Fires from the event loop that runs while WriteString waits. Without a wait hook that pumps
    // events, nothing would close the port here.
    QTimer::singleShot(100, [&] { comm.ClosePort(); });
    // One byte makes one block here, so this is 8 blocks more than may be pending. The writes are
    // held, none becomes free, and WriteString has to wait.
    const std::string data(kMaxPendingBuffers + 8, 'b');
    EXPECT_FALSE(comm.WriteString(data)) << "the rest of the buffer cannot be queued";
    EXPECT_GT(ticks, 2) << "the event loop runs while Write waits";
    EXPECT_FALSE(comm.IsOpen());
}

TEST_F(RecordedComm, AStalledWriteGivesUpAfterTimeOutTransUnlessItIsZero)
{
    OpenLikeTheWindow();
    // A time-out of 50 ms runs out during the 200 ms hold, so "lost" is dropped and "next" comes
    // alone. Zero means no limit: "kept" survives the same hold and goes out before "next".
    for (auto [timeOut, expected] : {std::pair{50, "next"}, std::pair{0, "keptnext"}}) {
        comm.SetTimeOutTrans(timeOut);
        api->HoldWrites(true);
        ASSERT_TRUE(comm.WriteString(timeOut ? "lost" : "kept"));
        test::ProcessEventsFor(200);
        api->HoldWrites(false);
        ASSERT_TRUE(comm.WriteString("next"));
        ASSERT_TRUE(test::ProcessEventsUntil([&] { return api->Written().size() >= std::strlen(expected); }));
        EXPECT_EQ(api->Written(), expected);
        // The whole of Written() is compared in each round, so what the first round sent has to be
        // gone before the second starts.
        api->ClearCalls();
    }
}

TEST_F(RecordedComm, HalfDuplexModesDriveRtsAroundABurst)
{
    struct Case {
        // The two half-duplex modes use the same pair of control calls in opposite order around
        // the write. cfcNone makes neither these calls nor the drain.
        TCommFlowCtrls mode;
        std::vector<Call> expected;
    } cases[] = {
            // RTS turns back only once the device has sent the last byte.
            {cfcHalfHigh, {{"EscapeCommFunction", 3}, {"Write", 2}, {"DrainOutput"}, {"EscapeCommFunction", 4}}},
            {cfcHalfLow, {{"EscapeCommFunction", 4}, {"Write", 2}, {"DrainOutput"}, {"EscapeCommFunction", 3}}},
            {cfcNone, {{"Write", 2}}},
    };
    OpenLikeTheWindow();
    for (const auto& c : cases) {
        comm.SetFlowCtrl(c.mode);
        // Comes after SetFlowCtrl, so that the calls made by the setting itself are not taken for
        // part of the burst.
        api->ClearCalls();
        ASSERT_TRUE(comm.WriteString("ab"));
        const auto burst = [&] { return CallsNamed({"Write", "DrainOutput", "EscapeCommFunction"}); };
        ASSERT_TRUE(test::ProcessEventsUntil([&] { return burst().size() >= c.expected.size(); }));
        // Gives a surplus call time to appear; without the pause the comparison could succeed just
        // before a wrong extra one is recorded.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(burst(), c.expected) << int(c.mode);
    }
}

TEST_F(RecordedComm, LineEventsBecomeErrorBreakReceiveInThatOrder)
{
    std::vector<std::string> seen;
    comm.OnError = [&](TCustomCommX*, int bits) { seen.push_back("error " + std::to_string(bits)); };
    comm.OnBreak = [&](TCustomCommX*) { seen.push_back("break"); };
    comm.OnReceive = [&](TCustomCommX*, int size) { seen.push_back("receive " + std::to_string(size)); };
    OpenLikeTheWindow();
    // `mask` says what happened on the line and `errors` which error bits go with it. Not every
    // bit is passed on: kCeFrame with kCeRxOver arrives as 8 alone, and kCeRxOver with kCeBreak
    // leaves nothing, so OnError is not called.
    struct Case {
        std::uint32_t mask;
        std::uint32_t errors;
        std::string fed;
        std::vector<std::string> expected;
    } cases[] = {
            {platform::kEvRxChar | platform::kEvBreak,
             platform::kCeFrame | platform::kCeRxOver,
             "ab",
             {"error 8", "break", "receive 2"}},
            {platform::kEvErr, platform::kCeOverrun, "", {"error 2"}},
            {platform::kEvErr, platform::kCeRxParity, "", {"error 4"}},
            {platform::kEvErr, platform::kCeRxOver | platform::kCeBreak, "", {}},
            {platform::kEvRxChar, 0, "", {}},  // nothing waiting: no OnReceive
    };
    for (const auto& c : cases) {
        seen.clear();
        // Nobody reads in this test, so "ab" from the first row would stay queued and give the
        // last row an OnReceive it must not have.
        comm.PurgeReceive();
        api->Feed(c.fed);
        api->InjectEvent(c.mask, c.errors);
        // The absence of a call cannot be waited for, so these rows let events run for a fixed
        // time and then look.
        if (c.expected.empty())
            test::ProcessEventsFor(100);
        else
            test::ProcessEventsUntil([&] { return seen.size() >= c.expected.size(); });
        EXPECT_EQ(seen, c.expected) << c.mask;
    }
}

TEST_F(RecordedComm, ALineErrorOnAFailedReadReachesOnErrorBeforeReadReturns)
{
    int reported = 0;
    comm.OnError = [&](TCustomCommX*, int bits) { reported = bits; };
    OpenLikeTheWindow();
    api->InjectEvent(0, platform::kCeFrame | platform::kCeBreak);  // collected, no wake-up
    api->Fail("Read", EIO);
    char buffer[4];
    EXPECT_EQ(comm.Read(buffer, 4), -1);
    // The break bit was injected too but is filtered out, as it is for errors that the receive
    // worker reports.
    EXPECT_EQ(reported, platform::kCeFrame);
}

TEST_F(RecordedComm, ClosingJoinsTheWorkersAndDropsLateNotifications)
{
    int received = 0;
    comm.OnReceive = [&](TCustomCommX*, int) { ++received; };
    OpenLikeTheWindow();
    api->Feed("late");
    api->InjectEvent(platform::kEvRxChar, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the worker now waits in its notification
    comm.ClosePort();
    // The close may or may not hand over the waiting notification; both are accepted. What counts
    // is that the number stays the same once ClosePort has returned.
    const int receivedWhileOpen = received;
    test::ProcessEventsFor(50);
    EXPECT_EQ(received, receivedWhileOpen);
    // A worker still running could record a call after this one, so Close as the last entry shows
    // that the workers were done with the device by then.
    EXPECT_EQ(api->Calls().back().name, "Close");
}

TEST_F(RecordedComm, TheLineIsWatchedWhileAnEventHasAHandlerAndOnlyThen)
{
    OpenLikeTheWindow();
    api->Feed("early");
    api->InjectEvent(platform::kEvRxChar, 0);
    test::ProcessEventsFor(50);
    EXPECT_EQ(api->WaitCommEventCalls(), 0) << "nobody listens: the worker leaves the device alone";

    int reported = 0;
    // Assigned while the port is open and the worker idle, so the assignment itself has to set the
    // worker going. No new event is injected: the five bytes of "early" are reported because they
    // already wait.
    comm.OnReceive = [&](TCustomCommX*, int size) { reported = size; };
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return reported != 0; }))
            << "bytes that wait when a handler comes are reported";
    EXPECT_EQ(reported, 5);

    reported = 0;
    // Nothing has read "early" yet; without the purge the next report would be 5 + 4 = 9 bytes
    // instead of 4.
    comm.PurgeReceive();
    api->Feed("late");
    api->InjectEvent(platform::kEvRxChar, 0);
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return reported != 0; }));
    EXPECT_EQ(reported, 4);
}

// Counts its calls and blocks on the descriptor itself, like a program
// without an event loop would.
class CountingHook : public CommWaitHook {
public:
    void Wait(int readyFd, Clock::time_point deadline) override
    {
        ++waits;
        // Rounded up because poll counts whole milliseconds: cut down, 299.6 ms would become 299,
        // poll would return before the deadline and a second wait would spoil the count. A
        // deadline already past is raised to 0 below, as a negative time would make poll wait
        // without end; that is wanted just for time_point::max().
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{readyFd, POLLIN, 0};
        ::poll(&p, 1, deadline == Clock::time_point::max() ? -1 : static_cast<int>(std::max<long>(left, 0)));
    }
    // Read calls this once at its end if it had to wait at all. A read served from bytes already
    // there calls neither this nor Wait.
    void WaitOver() override { ++overs; }

    int waits = 0;
    int overs = 0;
};

TEST_F(RecordedComm, TheHookRunsOncePerEventNotInSlicesAndHearsWhenTheReadIsOver)
{
    auto hook = std::make_shared<CountingHook>();
    comm.SetWaitHook(hook);
    OpenLikeTheWindow();
    comm.SetTimeOutReceive(300);
    char buffer[5];
    EXPECT_EQ(comm.Read(buffer, 5), 0);
    EXPECT_EQ(hook->waits, 1) << "300 ms without any event are one wait";
    EXPECT_EQ(hook->overs, 1);

    api->Feed("12345");
    EXPECT_EQ(comm.Read(buffer, 5), 5);
    EXPECT_EQ(hook->waits, 1) << "bytes already there need no wait";
    EXPECT_EQ(hook->overs, 1);

    // Far above the 50 ms after which the bytes come, so a slow machine does not turn this into a
    // time-out. The five bytes are fed in one piece and therefore make one event.
    comm.SetTimeOutReceive(5000);
    std::thread line([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        api->Feed("abcde");
    });
    EXPECT_EQ(comm.Read(buffer, 5), 5);
    line.join();
    EXPECT_EQ(std::string(buffer, 5), "abcde");
    EXPECT_EQ(hook->waits, 2) << "the bytes arriving end the wait";
    EXPECT_EQ(hook->overs, 2);
}

TEST_F(RecordedComm, WithoutAHookReadRunsNoEventLoopButDeliversTheWorkersNotifications)
{
    comm.SetWaitHook(nullptr);
    OpenLikeTheWindow();
    comm.SetTimeOutReceive(300);
    // Tells a delivery made while Read is on the stack from one made later by an event loop; the
    // latter would leave errorsDuringRead at 0. No lock is needed, since the handler runs on the
    // thread that called Read.
    bool reading = false;
    int errorsDuringRead = 0;
    comm.OnError = [&](TCustomCommX*, int bits) {
        if (reading)
            errorsDuringRead = bits;
    };
    bool timerRan = false;
    // Due long before Read ends, so an event loop inside Read would certainly have run it.
    QTimer::singleShot(10, [&] { timerRan = true; });
    std::thread line([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        api->InjectEvent(platform::kEvErr, platform::kCeFrame);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        api->Feed("ab");
    });
    reading = true;
    char buffer[5];
    // The error comes at 50 ms and the two bytes at 100 ms. Read asked for five, so it waits out
    // the 300 ms and returns what there is.
    EXPECT_EQ(comm.Read(buffer, 5), 2);
    reading = false;
    line.join();
    EXPECT_EQ(errorsDuringRead, static_cast<int>(platform::kCeFrame));
    EXPECT_FALSE(timerRan) << "a Read without a hook runs no event loop";
    EXPECT_TRUE(test::ProcessEventsUntil([&] { return timerRan; }));
}

TEST_F(RecordedComm, ClosePortEndsClosedEvenWhenAHandlerReopenedThePortMeanwhile)
{
    int reopened = 0;
    comm.OnReceive = [&](TCustomCommX* sender, int) {
        // Just the first call closes and opens again; a later one would otherwise reopen the port
        // once more during the outer close.
        if (reopened++ == 0) {
            sender->ClosePort();
            sender->OpenPort();
        }
    };
    OpenLikeTheWindow();
    api->HoldWrites(true);
    ASSERT_TRUE(comm.WriteString("held"));  // the flush has to wait for this block
    api->Feed("x");
    api->InjectEvent(platform::kEvRxChar, 0);
    // No event loop runs here: the receive worker waits in its notification.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The flush in here waits for the held block and pumps events meanwhile, which delivers the
    // notification. The handler then closes and reopens the port in the middle of this call, and
    // the call still has to end with the port closed.
    comm.ClosePort();
    EXPECT_EQ(reopened, 1);
    EXPECT_FALSE(comm.IsOpen());
    EXPECT_EQ(comm.Handle(), kInvalidHandleValue);
}

TEST_F(RecordedComm, ANotificationHandledInsideAnotherStillReleasesItsSender)
{
    OpenLikeTheWindow();
    int error = 0;
    // A notifier of the test's own, apart from the one the component makes when it opens, so that
    // the test decides when notifications are delivered.
    const auto notifier = CommNotifier::Create(comm, error);
    ASSERT_TRUE(notifier) << error;
    // Handlers that pump events, as a handler running a transaction does.
    comm.OnError = [&](TCustomCommX*, int) { notifier->DeliverPending(); };
    comm.OnBreak = [&](TCustomCommX*) { notifier->DeliverPending(); };
    // The race needs the outer handler to finish before the released sender
    // runs again; a few rounds make that all but certain.
    for (int round = 0; round < 10; ++round) {
        // Atomic because both threads count it up while this thread reads it.
        std::atomic<int> returned{0};
        std::thread errorWorker([&] {
            notifier->Send(TCustomCommX::WM_COMM_ERROR, static_cast<std::int32_t>(platform::kCeFrame));
            ++returned;
        });
        std::thread breakWorker([&] {
            notifier->Send(TCustomCommX::WM_COMM_BREAK, static_cast<std::int32_t>(platform::kEvBreak));
            ++returned;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // both wait in Send
        // Takes one of the two notifications; its handler calls DeliverPending again and so
        // handles the other one inside the first. Both senders must be released, the inner as well
        // as the outer.
        notifier->DeliverPending();
        const bool bothReturned = test::ProcessEventsUntil([&] { return returned == 2; });
        // The threads must be joined before the assertion may leave the test, since destroying a
        // joinable std::thread ends the program.
        if (!bothReturned)
            notifier->Cancel();  // releases the stuck sender, so the threads can end
        errorWorker.join();
        breakWorker.join();
        ASSERT_TRUE(bothReturned) << "round " << round << ": a handled notification kept its worker waiting";
    }
    notifier->Cancel();
}

// Lowers the descriptor limit to what is in use now: no new descriptor can be made.
class NoFreeDescriptors {
public:
    NoFreeDescriptors()
    {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        // dup returns the lowest free number. If 0 to 9 are in use it gives 10, and a limit of 10
        // then allows numbers up to 9, all of them taken. Descriptors already open keep working.
        const int lowestFree = ::dup(0);
        ::close(lowestFree);
        rlimit lowered = saved_;
        // The soft limit alone is lowered, so the destructor can raise it again without special
        // rights.
        lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~NoFreeDescriptors() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

private:
    rlimit saved_{};
};

TEST_F(RecordedComm, NoDescriptorForTheNotificationsFailsTheOpenAndLeavesThePortClosed)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the undefined-behaviour checks need descriptors of their own to inspect objects";
#endif
    OpenLikeTheWindow();
    comm.ClosePort();
    std::unique_ptr<NoFreeDescriptors> limit;
    // Lowered while the device is being opened and not before: the port-map directory could not be
    // read without a descriptor, and the test would then meet a different failure.
    api->DuringOpen([&] { limit = std::make_unique<NoFreeDescriptors>(); });
    comm.SetLanguage(clEnglish);
    try {
        comm.OpenPort();
        ADD_FAILURE() << "opened without a notification descriptor";
    } catch (const ECommError& e) {
        EXPECT_STREQ(e.what(), "Can not generate transfering thread.");
        EXPECT_EQ(e.ErrorNumber(), EMFILE);
    }
    // Has to go before the port is opened again below, and the callback with it, or the next open
    // would lower the limit anew.
    limit.reset();
    EXPECT_FALSE(comm.IsOpen());
    EXPECT_EQ(api->Calls().back().name, "Close");

    api->DuringOpen(nullptr);
    comm.OpenPort();
    ASSERT_TRUE(comm.WriteString("ok"));
    // The failed attempt must leave nothing behind that keeps a later open and write from working.
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return api->Written() == "ok"; }));
}

TEST_F(RecordedComm, AFailedEventWaitLeavesTheReceiveWorkerIdleUntilTheClose)
{
    // Set before the port opens, so the very first wait of the worker fails.
    api->Fail("WaitCommEvent", EIO);
    comm.OnReceive = [](TCustomCommX*, int) {};  // so the worker watches the line
    OpenLikeTheWindow();
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return api->WaitCommEventCalls() >= 1; }));
    // A worker that tried again at once would pass 1 many times over in this span.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(api->WaitCommEventCalls(), 1) << "the worker must not spin on a failed wait";
    // The idle worker is not waiting in the device, so the close has to be able to end it there
    // too.
    comm.ClosePort();
    EXPECT_FALSE(comm.IsOpen());
}

}  // namespace
}  // namespace torvane::comm
