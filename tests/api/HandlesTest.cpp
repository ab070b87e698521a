// A Line owns its port and moves; its handles (Servo, Group, Follow) refer to
// the port, not to the Line object: they follow a move, and once the port is
// closed (Close(), the Line's end, a Line moved onto it) every call on them
// throws PortError and sends nothing.
#include <gtest/gtest.h>

#include <functional>
#include <type_traits>

#include "ApiFixture.h"

namespace torvane::test {
namespace {

using namespace std::chrono_literals;

// A copy would give one port two owners, so a Line can only be moved; the tests below rest on
// there being a single owner at a time.
static_assert(!std::is_copy_constructible_v<torvane::Line> && !std::is_copy_assignable_v<torvane::Line>);
static_assert(std::is_nothrow_move_constructible_v<torvane::Line> && std::is_nothrow_move_assignable_v<torvane::Line>);
static_assert(!std::is_copy_constructible_v<torvane::Follow> && std::is_move_constructible_v<torvane::Follow>);

struct Ending {
    const char* name;
    // The optional comes by reference so that an ending can empty it or assign to it; `other`
    // comes by value, so an ending that ignores it lets that second port go when the call is over.
    std::function<void(std::optional<torvane::Line>& line, torvane::Line other)> end;

    // GoogleTest finds this by argument-dependent lookup and prints the ending's name in a failure
    // instead of the raw bytes of the struct.
    friend void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }
};

class HandlesAfterTheirPort : public Api, public ::testing::WithParamInterface<Ending> {};

TEST_P(HandlesAfterTheirPort, ThrowPortErrorAndSendNothing)
{
    Start({SimServo(1, k115200)});
    torvane::sim::LineOptions second;
    second.portMapDirectory = PortMap();
    const torvane::sim::ServoLine otherSim(second);
    std::optional<torvane::Line> line(Open(115200));
    torvane::Servo servo = line->ServoAt(1, 115200);
    torvane::Group group = line->Group({1});
    torvane::Follow follow = servo.Follow(100);
    // One sample must arrive first, so that the follow is already under way when its port ends and
    // not merely unused.
    ASSERT_TRUE(follow.Next());
    // The second line is opened on its own virtual port for every ending, though only "moved-onto"
    // keeps it: there the assignment makes `line` drop the first port and take this one.
    GetParam().end(line, torvane::Line(otherSim.PortName(), {.portMapDirectory = PortMap()}));

    // Counted after the ending, so that whatever the ending itself sent is left out and only the
    // six calls below are measured.
    const std::size_t before = Frames();
    const std::pair<const char*, std::function<void()>> calls[] = {
            {"Servo::Free", [&] { servo.Free(); }},
            {"Servo::Get", [&] { servo.Get(); }},
            {"Servo::ChangeId", [&] { servo.ChangeId(2); }},
            {"Group::Move",
             [&] {
                 group.Move({{1, 7600}});
             }},
            {"Group::Glide",
             [&] {
                 group.Glide({{1, 7600}}, 50ms);
             }},
            {"Follow::Next", [&] { follow.Next(); }},
    };
    for (const auto& [name, call] : calls) {
        const auto closed = Failure(call);
        ASSERT_TRUE(closed) << name;
        EXPECT_EQ(closed->kind(), torvane::ErrorKind::PortError) << name;
        EXPECT_EQ(closed->status(), "port-closed") << name << ": " << closed->what();
        // The error still names the first port, even where `line` is gone or by now owns the other
        // port.
        EXPECT_EQ(closed->port(), sim_->PortName()) << name;
    }
    EXPECT_EQ(Frames(), before) << "a handle of a closed port sent something";
    EXPECT_EQ(servo.port(), sim_->PortName()) << "a handle still names its port";
    // The temporary Line opens the port and drops it in the same statement, which works only if
    // the ending really gave it up.
    EXPECT_NO_THROW(torvane::Line(sim_->PortName(), {.portMapDirectory = PortMap()})) << "the port is still held";
}

INSTANTIATE_TEST_SUITE_P(
        Api, HandlesAfterTheirPort,
        ::testing::Values(Ending{"closed", [](std::optional<torvane::Line>& line, torvane::Line) { line->Close(); }},
                          Ending{"destroyed", [](std::optional<torvane::Line>& line, torvane::Line) { line.reset(); }},
                          Ending{"destroyed-after-a-move",
                                 [](std::optional<torvane::Line>& line, torvane::Line) {
                                     // The local takes the port and closes it at the end of this
                                     // lambda, while the optional still holds the moved-from Line.
                                     const torvane::Line moved = std::move(*line);
                                 }},
                          Ending{"moved-onto", [](std::optional<torvane::Line>& line,
                                                  torvane::Line other) { *line = std::move(other); }}),
        [](const auto& info) {
            std::string name = info.param.name;
            // GoogleTest takes only letters, digits and underscores in a parameter name, so
            // "moved-onto" becomes "moved_onto".
            std::replace(name.begin(), name.end(), '-', '_');
            return name;
        });

TEST_F(Api, HandlesFollowTheirPortWhenTheLineMovesAndTheMovedFromLineIsClosed)
{
    Start({SimServo(1, k115200)});
    torvane::Line line = Open(115200);
    torvane::Servo servo = line.ServoAt(1, 115200);
    torvane::Group group = line.Group({1});
    // Both handles were made before this move, and the calls after it must reach the servo through
    // the port that `owner` now holds.
    const torvane::Line owner = std::move(line);
    EXPECT_EQ(servo.Move(7600), 7500);
    EXPECT_EQ(group.Free().size(), 1u);
    EXPECT_TRUE(sim_->Servo(0).freeMode);
    EXPECT_FALSE(owner.closed());

    EXPECT_TRUE(line.closed());
    EXPECT_EQ(line.port(), "");
    const std::pair<const char*, std::function<void()>> calls[] = {
            {"Scan", [&] { line.Scan(); }},
            {"ServoAt", [&] { line.ServoAt(1, 115200); }},
            {"Group", [&] { line.Group({1}); }},
            {"Play", [&] {
                 torvane::Motion motion(115200);
                 // The motion is well formed, so the refusal can come only from the line having no
                 // port.
                 motion.AddFrame({.duration = 20ms, .positions = {{1, 7600}}});
                 line.Play(motion);
             }}};
    for (const auto& [name, call] : calls) {
        const auto moved = Failure(call);
        ASSERT_TRUE(moved) << name;
        EXPECT_EQ(moved->status(), "port-closed") << name << ": " << moved->what();
    }
    EXPECT_NO_THROW(line.Close()) << "closing a moved-from line does nothing";
}

}  // namespace

}  // namespace torvane::test
