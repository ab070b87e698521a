// Work that sends on every tick, seen through the public header: a play, a
// glide and a follow ride over a lost answer, end when another thread closes
// the line (nothing sent after Close() returns, the port free again), and a
// glide starts where the line last sent each servo.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "ApiFixture.h"

namespace torvane::test {
namespace {

using namespace std::chrono_literals;
using torvane::sim::TraceKind;

using Clock = std::chrono::steady_clock;

// Long enough to be running when the line is closed, short enough that a
// line whose Close() does not stop it still ends the test.
constexpr auto kRunsFor = 3s;

// One pass takes 100 + 200 = 300 ms and sends the two servos in opposite directions. It ends with
// servo 3 on 8000 and servo 4 on 7000, which the lost-answer test expects as the last targets
// sent.
torvane::Motion Swing()
{
    torvane::Motion motion(115200);
    motion.AddFrame({.duration = 100ms, .positions = {{3, 7000}, {4, 8000}}});
    motion.AddFrame({.duration = 200ms, .positions = {{3, 8000}, {4, 7000}}});
    return motion;
}

class LongRunningWork : public Api {
protected:
    torvane::Line OpenUntil(Clock::time_point end)
    {
        return torvane::Line(sim_->PortName(),
                             {.rate = 115200, .timeout = 50ms, .portMapDirectory = PortMap(), .stop = [end] {
                                  // The deadline is captured by value because the Line keeps
                                  // asking after this function has returned.
                                  return Clock::now() >= end;
                              }});
    }

    // Counts over the whole trace since it was last cleared, so a caller interested in one stretch
    // of work subtracts an earlier count. It relies on the simulator's wording of the event: if
    // that text changes, the count falls to 0 and the check for at least 5 losses fails.
    std::size_t Lost() const
    {
        std::size_t lost = 0;
        for (const auto& entry : sim_->Trace())
            lost += entry.kind == TraceKind::Event && entry.meaning.find(" lost (one in ") != std::string::npos;
        return lost;
    }
};

// What runs on the other thread until the line is closed.
struct Work {
    const char* name;
    std::function<void(torvane::Line&)> run;

    friend void PrintTo(const Work& work, std::ostream* out) { *out << work.name; }
};

class CloseStops : public LongRunningWork, public ::testing::WithParamInterface<Work> {};

TEST_P(CloseStops, ItsWorkOnAnotherThreadBeforeTheNextFrameAndLetsThePortGo)
{
    Start({SimServo(3, k115200), SimServo(4, k115200)});
    torvane::Line line = OpenUntil(Clock::now() + kRunsFor);
    // Written by the worker and read by the test only after join(), which is what orders the two
    // accesses without a lock.
    std::optional<torvane::Error> ended;
    std::thread worker([&] {
        try {
            GetParam().run(line);
        } catch (const torvane::Error& error) {
            // Only an Error is kept. If Close() did not end the work, the line's own stop would
            // after three seconds; a Stopped is dropped here, `ended` stays empty and the
            // assertion after the join fails.
            ended = error;
        } catch (const torvane::Stopped&) {}
    });
    // Ten frames must have come in before the close, so that the work is in full run and not still
    // starting.
    ASSERT_TRUE(sim_->WaitForTrace(TraceKind::FrameIn, 10, 5s));
    line.Close();
    const std::size_t atClose = Frames();
    // Long enough for a loop that sends on every tick to show itself if it outlived the close.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(Frames(), atClose) << "frames went out after Close() returned";
    // Done before the join on purpose: the port has to be free once Close() returns, not only when
    // the worker has wound up.
    EXPECT_NO_THROW(torvane::Line(sim_->PortName(), {.portMapDirectory = PortMap()})) << "the port is still held";
    worker.join();
    ASSERT_TRUE(ended) << "the work ended without saying the line was closed";
    EXPECT_EQ(ended->kind(), torvane::ErrorKind::PortError);
    EXPECT_EQ(ended->status(), "port-closed");
    EXPECT_NE(std::string(ended->what()).find(": the line "), std::string::npos) << ended->what();
    // The name is a plain character pointer, so it is compared through a std::string to compare
    // text and not addresses.
    if (GetParam().name != std::string("follow")) {
        EXPECT_FALSE(sim_->Servo(0).freeMode || sim_->Servo(1).freeMode) << "the servos were let go";
    }
}

INSTANTIATE_TEST_SUITE_P(Api, CloseStops,
                         ::testing::Values(Work{"play", [](torvane::Line& line) { line.Play(Swing(), {.loops = 0}); }},
                                           Work{"glide",
                                                [](torvane::Line& line) {
                                                    torvane::Group legs = line.Group({3, 4});
                                                    // This move gives the glide a known start: it then
                                                    // has 7000 units to cover in 60 s and cannot finish
                                                    // within the three seconds the line may run.
                                                    legs.Move({{3, 4000}, {4, 4000}});
                                                    legs.Glide({{3, 11000}, {4, 11000}}, 60s);
                                                }},
                                           Work{"follow",
                                                [](torvane::Line& line) {
                                                    torvane::Follow follow = line.ServoAt(3, 115200).Follow(100);
                                                    while (follow.Next()) {}
                                                }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LongRunningWork, CloseFromTheStopRequestOfThePlayItselfEndsIt)
{
    Start({SimServo(3, k115200), SimServo(4, k115200)});
    const auto end = Clock::now() + kRunsFor;
    // Declared empty first because the stop callback refers to `line`, which therefore has to
    // exist before the Line is built inside it.
    std::optional<torvane::Line> line;
    std::atomic<int> asked = 0;
    line.emplace(sim_->PortName(),
                 torvane::LineOptions{.rate = 115200, .timeout = 50ms, .portMapDirectory = PortMap(), .stop = [&] {
                                          // Equality, not "at least", makes the callback close the
                                          // line just once, on the twentieth time it is asked,
                                          // from within the play that is asking.
                                          if (++asked == 20)
                                              line->Close();
                                          return Clock::now() >= end;
                                      }});
    const auto closed = Failure([&] { line->Play(Swing(), {.loops = 0}); });
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->status(), "port-closed") << closed->what();
    EXPECT_NO_THROW(torvane::Line(sim_->PortName(), {.portMapDirectory = PortMap()})) << "the port is still held";
}

TEST_F(LongRunningWork, APlayAndAFollowRideOverLostAnswersAndCountThem)
{
    Start({SimServo(3, k115200), SimServo(4, k115200)}, 7);
    torvane::Line line = Open(115200);
    // Four passes of 300 ms at 100 Hz make about 120 ticks, enough for the virtual line to lose a
    // good number of answers.
    const torvane::PlayReport report = line.Play(Swing(), {.hz = 100, .loops = 4});
    const std::size_t lostInPlay = Lost();
    ASSERT_GE(lostInPlay, 5u);
    // The trace count is not split by servo, so the misses of both are added up; at() throws if
    // the report leaves one of them out.
    EXPECT_EQ(report.misses.at(3) + report.misses.at(4), static_cast<long>(lostInPlay));
    EXPECT_EQ(report.lastSent, (std::map<int, int>{{3, 8000}, {4, 7000}}));

    // The follow is limited to 30 samples, after which Next() returns false. A lost answer does
    // not use one up: the loop still counts 30 while misses() is above zero.
    torvane::Follow follow = line.ServoAt(3, 115200).Follow(200, 30);
    int samples = 0;
    while (follow.Next())
        ++samples;
    EXPECT_EQ(samples, 30);
    EXPECT_EQ(follow.misses(), static_cast<long>(Lost() - lostInPlay));
    EXPECT_GT(follow.misses(), 0);
}

TEST_F(LongRunningWork, AFollowGivesUpOnAServoSilentFiveRequestsInARow)
{
    torvane::sim::ServoConfig fading = SimServo(3, k115200);
    fading.silentAfterFrames = 10;
    Start({fading});
    torvane::Line line = Open(115200);
    torvane::Follow follow = line.ServoAt(3, 115200).Follow(200);
    // These ten calls use up the frames the servo answers. The next call alone sends five requests
    // without an answer before it throws, hence 5 misses and 10 + 5 = 15 frames in all.
    for (int answered = 0; answered < 10; ++answered)
        ASSERT_TRUE(follow.Next());
    const auto silent = Failure([&] { follow.Next(); });
    ASSERT_TRUE(silent);
    EXPECT_EQ(silent->kind(), torvane::ErrorKind::NoAnswer);
    EXPECT_NE(std::string(silent->what()).find("5 times in a row"), std::string::npos) << silent->what();
    EXPECT_EQ(follow.misses(), 5);
    EXPECT_EQ(Frames(), 15u);
}

TEST_F(LongRunningWork, AGlideStartsFromTheLastTargetAnyCallSentAndAfterAFreeGoesStraightThere)
{
    Start({SimServo(5, k115200)});
    torvane::Line line = Open(115200);
    torvane::Group group = line.Group({5});
    torvane::Servo servo = line.ServoAt(5, 115200);
    group.Move({{5, 7000}});
    servo.Move(9000);
    // Drops the two moves from the trace, so that the first target found below is the glide's own.
    sim_->ClearTrace();
    group.Glide({{5, 9100}}, 100ms);
    const std::vector<int> glide = TargetsSent(5);
    ASSERT_FALSE(glide.empty());
    EXPECT_EQ(glide.front(), 9000) << "from the servo's own move, not the group's older one";
    EXPECT_TRUE(std::is_sorted(glide.begin(), glide.end()));

    // Leaves the servo with a last target other than 7200; the free has to wipe it, or the glide
    // would set off from there.
    servo.MoveToAngle(-30);
    servo.Free();
    sim_->ClearTrace();
    group.Glide({{5, 7200}}, 100ms);
    EXPECT_EQ(TargetsSent(5).front(), 7200) << "a servo let go has no last target to start from";
}

}  // namespace

}  // namespace torvane::test
