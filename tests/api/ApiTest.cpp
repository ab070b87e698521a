// The public C++ API against the virtual servo on a pty, through the public
// header alone: what a robot program sees, and how each failure is thrown.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>
#include <thread>

#include "ApiFixture.h"

namespace torvane::test {
namespace {

using namespace std::chrono_literals;

// Whether ThrowError throws `kind` as the class `Kind`, with that kind.
template <class Kind>
bool ThrownAs(torvane::ErrorKind kind)
{
    // A handler for `Kind` also takes classes derived from it, so the same helper can show both
    // that an error has its own class and that it is caught through its base.
    try {
        torvane::ThrowError({.kind = kind, .status = "status", .problem = "message"});
    } catch (const Kind& error) {
        // Catching the right class is not enough: the kind carried inside must be the one asked
        // for, which matters when `Kind` is a base that several kinds share.
        return error.kind() == kind;
    } catch (...) {}
    // Reached when ThrowError threw some other type, which the catch-all swallowed, or when it
    // returned without throwing. Either way the answer is no, and the table's row fails with its
    // word instead of an exception ending the test.
    return false;
}

// Holds the three views of an error together: its C++ class, its word and its exit status. The
// throwing is done while the table is built, so the loop afterwards compares stored results.
TEST(ErrorKinds, EachKindHasItsClassWordAndExitStatus)
{
    using torvane::ErrorKind;
    struct Case {
        ErrorKind kind;
        const char* word;
        int exit;
        bool thrownAsItsClass;
    };
    // The Ambiguous row asks twice because a handler for Refused must catch it as well. Its exit
    // status is nevertheless 2 where plain Refused gives 1, so the status follows the kind and not
    // the base class.
    const Case cases[] = {
            {ErrorKind::NoAnswer, "no-answer", 1, ThrownAs<torvane::NoAnswer>(ErrorKind::NoAnswer)},
            {ErrorKind::Refused, "refused", 1, ThrownAs<torvane::Refused>(ErrorKind::Refused)},
            {ErrorKind::Ambiguous, "ambiguous", 2,
             ThrownAs<torvane::Ambiguous>(ErrorKind::Ambiguous) && ThrownAs<torvane::Refused>(ErrorKind::Ambiguous)},
            {ErrorKind::PortError, "port-error", 3, ThrownAs<torvane::PortError>(ErrorKind::PortError)},
            {ErrorKind::FileError, "file-error", 2, ThrownAs<torvane::FileError>(ErrorKind::FileError)},
            {ErrorKind::UnknownParameter, "unknown-parameter", 2,
             ThrownAs<torvane::UnknownParameter>(ErrorKind::UnknownParameter)},
            {ErrorKind::InvalidValue, "invalid-value", 2, ThrownAs<torvane::InvalidValue>(ErrorKind::InvalidValue)},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(torvane::KindName(c.kind), c.word);
        EXPECT_EQ(torvane::ExitStatusOf(c.kind), c.exit) << c.word;
        EXPECT_TRUE(c.thrownAsItsClass) << c.word;
    }
    // The counter-check for the helper: NoAnswer and Refused share exit status 1, yet a handler
    // for Refused must not catch a NoAnswer. Without this line a helper that said yes to
    // everything would pass the table.
    EXPECT_FALSE(ThrownAs<torvane::Refused>(ErrorKind::NoAnswer));
}

TEST_F(Api, ScanFindsServosAtEveryRateAndOnlyTheIdsAskedFor)
{
    // Two servos share a rate and one sits at another, and the line is opened without a rate, so
    // the first scan has to go through the rates itself.
    Start({SimServo(3, k115200), SimServo(17, k625000), SimServo(20, k625000)});
    torvane::Line line = Open();
    std::vector<std::pair<int, int>> found;
    for (const torvane::FoundServo& servo : line.Scan())
        found.emplace_back(servo.id, servo.rate);
    // The comparison depends on order. Sorting by ID, or by ascending rate and then ID, gives the
    // same list for these three servos, so the test does not settle which of the two the scan
    // uses.
    EXPECT_EQ(found, (std::vector<std::pair<int, int>>{{3, 115200}, {17, 625000}, {20, 625000}}));

    const torvane::ScanResult twice = line.Scan({.ids = {3, 3}, .rates = {115200}});
    ASSERT_EQ(twice.size(), 1u) << "an ID asked for twice is one servo";
    EXPECT_EQ(twice.servos[0].id, 3);

    // Frames() counts whatever the trace holds, so the two earlier scans have to be cleared away
    // before the count below means anything.
    sim_->ClearTrace();
    // ID 3 answers at 115200 and is asked for here at 625000, so its probe stays unanswered and
    // one servo remains. With `read` set, the servo found also brings its parameter block.
    const torvane::ScanResult some = line.Scan({.ids = {20, 3}, .rates = {625000}, .read = true});
    ASSERT_EQ(some.size(), 1u);
    EXPECT_EQ(some.servos[0].id, 20);
    ASSERT_TRUE(some.servos[0].block);
    EXPECT_EQ(some.servos[0].block->values.at("limit-high"), 11500);
    EXPECT_TRUE(some.servos[0].block->checkWordsPass);
    EXPECT_EQ(Frames(), 3u) << "IDs 3 and 20 probed, and 20's block read; nothing else";
}

TEST_F(Api, AServoIsFoundByWhatIsKnownOfItAndNeverGuessed)
{
    Start({SimServo(3, k115200), SimServo(17, k625000)});
    torvane::Line line = Open();
    const torvane::Servo byId = line.ServoAt(17);
    EXPECT_EQ(byId.rate(), 625000);

    // With neither ID nor rate given, two servos fit. The search must list both candidates with
    // their rates and leave the choice to the caller.
    const auto several = Failure([&] { line.ServoAt(); });
    ASSERT_TRUE(several);
    EXPECT_EQ(several->kind(), torvane::ErrorKind::Ambiguous);
    EXPECT_EQ(several->status(), "several-servos");
    EXPECT_NE(std::string(several->what()).find("3 @ 115200, 17 @ 625000"), std::string::npos) << several->what();

    const auto missing = Failure([&] { line.ServoAt(12); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->kind(), torvane::ErrorKind::NoAnswer);
    EXPECT_EQ(missing->id(), 12);
    EXPECT_EQ(missing->rate(), std::nullopt) << "every rate was tried";
    EXPECT_EQ(missing->port(), sim_->PortName());

    // An ID together with a rate is taken as an address without asking the line, so it is Free()
    // that fails here. That is also why this error can name a rate while the search above could
    // not.
    const auto silent = Failure([&] { line.ServoAt(12, 115200).Free(); });
    ASSERT_TRUE(silent);
    EXPECT_EQ(silent->status(), "no-answer");
    EXPECT_EQ(silent->rate(), 115200);
    // rfind with start position 0 can match only at the beginning, so this tests that the message
    // starts with the servo, its rate and its port.
    EXPECT_EQ(std::string(silent->what()).rfind("servo 12 at 115200 bit/s on " + sim_->PortName() + ": ", 0), 0u)
            << silent->what();
    EXPECT_EQ(silent->hint(), torvane::Hint::ListServos);
    EXPECT_EQ(silent->remedy(), "is the servo powered, and are its ID and rate right?");
    // The full message joins the problem, a dash, the remedy and the API's own way of saying the
    // hint. The remedy by itself leaves out the call's name, and a caller with other commands can
    // use hint() to word that part.
    EXPECT_NE(std::string(silent->what()).find(" — " + silent->remedy() + " (Line::Scan() lists the servos)"),
              std::string::npos)
            << silent->what();
}

TEST_F(Api, AServoAddressedByIdAndRateIsNeverReportedBeforeItAnswered)
{
    Start({SimServo(1, k115200)});
    torvane::Line line = Open();
    torvane::Servo missing = line.ServoAt(9, 625000);
    EXPECT_EQ(Frames(), 0u) << "an address: nothing sent";
    // Each of these could be answered from the address alone, the two changes because they ask for
    // what the address already says. They must still hear from the servo before reporting success.
    const std::pair<const char*, std::function<void()>> reports[] = {
            {"Probe", [&] { missing.Probe(); }},
            {"ChangeRate to its own", [&] { missing.ChangeRate(625000); }},
            {"ChangeId to its own", [&] { missing.ChangeId(9); }},
    };
    for (const auto& [name, report] : reports) {
        const auto silent = Failure(report);
        ASSERT_TRUE(silent) << name;
        EXPECT_EQ(silent->kind(), torvane::ErrorKind::NoAnswer) << name << ": " << silent->what();
        EXPECT_EQ(silent->id(), 9) << name;
        EXPECT_EQ(silent->rate(), 625000) << name;
        // Those words would claim that the servo had answered earlier, which is untrue for one
        // that was merely addressed.
        EXPECT_EQ(std::string(silent->what()).find("stopped answering"), std::string::npos) << silent->what();
    }
    EXPECT_EQ(line.ServoAt(1, 115200).Probe(), 60);
}

TEST_F(Api, SetChangesOnlyWhatItNamesAndRefusesBadInputBeforeSending)
{
    Start({SimServo(1, k115200)});
    torvane::Line line = Open(115200);
    torvane::Servo servo = line.ServoAt(1);
    const torvane::ParameterValues before = servo.Get();
    EXPECT_EQ(before.size(), 15u);

    // The underscore in `limit_high` is accepted on input, while the change is reported under the
    // hyphenated name. A dry run returns the same before and after pairs as a real one, here 11500
    // to 11000 for the limiter.
    const auto planned = servo.Set({{"stretch", 40}, {"limit_high", 11000}}, {.dryRun = true});
    EXPECT_EQ(planned, (torvane::Changes{{"stretch", {before.at("stretch"), 40}}, {"limit-high", {11500, 11000}}}));
    EXPECT_EQ(servo.Get(), before) << "a dry run writes nothing";

    // `punch` is given the value it already has, so it is left out of the changes returned: they
    // list what differs, not what was named.
    EXPECT_EQ(servo.Set({{"stretch", 40}, {"punch", before.at("punch")}}),
              (torvane::Changes{{"stretch", {before.at("stretch"), 40}}}));
    EXPECT_EQ(servo.Get("stretch"), 40);
    EXPECT_EQ(servo.Get("punch"), before.at("punch"));

    struct Case {
        torvane::ParameterValues values;
        torvane::ErrorKind kind;
    };
    // Two values outside the range of stretch, a parameter that cannot be set, a misspelt name and
    // an empty request. The misspelling has a kind of its own, so a caller can tell a wrong name
    // from a wrong value.
    const Case cases[] = {
            {{{"stretch", 200}}, torvane::ErrorKind::InvalidValue},
            {{{"stretch", 0}}, torvane::ErrorKind::InvalidValue},
            {{{"version", 3}}, torvane::ErrorKind::InvalidValue},
            {{{"strech", 60}}, torvane::ErrorKind::UnknownParameter},
            {{}, torvane::ErrorKind::InvalidValue},
    };
    sim_->ClearTrace();
    for (const Case& c : cases) {
        const auto refused = Failure([&] { servo.Set(c.values); });
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->kind(), c.kind) << refused->what();
        EXPECT_EQ(torvane::ExitStatusOf(refused->kind()), 2);
    }
    EXPECT_THROW(servo.Get("strech"), torvane::UnknownParameter);
    // The trace was cleared before the loop, so the zero covers the five refused Set calls and the
    // misspelt Get. Names and values must therefore be checked before even the block is read.
    EXPECT_EQ(Frames(), 0u);
}

TEST_F(Api, MovesStayWithinTheServosLimiters)
{
    Start({SimServo(1, k115200)});
    torvane::Line line = Open(115200);
    torvane::Servo servo = line.ServoAt(1, 115200);
    // The answer to a move is the position at the time of the command, not the target: the servo
    // starts at 7500 and is sent to 8000, and 7500 comes back.
    EXPECT_EQ(servo.Move(8000), 7500) << "the servo reports where it was";
    EXPECT_EQ(sim_->Servo(0).target, 8000);
    servo.MoveToAngle(30.0);
    // At 27/800 degree a unit with 0 at 7500, 30 degrees is about 889 units, which gives a target
    // near 8389. The test asks only for more than 8000 and keeps the exact number for the
    // comparisons below.
    const int at30Degrees = sim_->Servo(0).target;
    EXPECT_GT(at30Degrees, 8000);

    struct Case {
        std::function<void()> move;
        const char* name;
    };
    // Four different reasons to refuse. Zero matters most: as a position it is the request to go
    // free, so letting it through would release the servo instead of moving it.
    const Case cases[] = {
            {[&] { servo.Move(12000); }, "beyond limit-high"},
            {[&] { servo.Move(0); }, "the free request"},
            {[&] { servo.Move(16384); }, "beyond what a command carries"},
            {[&] { servo.MoveToAngle(std::nan("")); }, "no number"},
    };
    for (const Case& c : cases) {
        sim_->ClearTrace();
        EXPECT_THROW(c.move(), torvane::InvalidValue) << c.name;
        // One frame is allowed because the limiters live in the servo's block and may have to be
        // read first. The unchanged target on the next line shows that this frame was no move.
        EXPECT_LE(Frames(), 1u) << c.name << ": at most the block read of the limiter check";
        EXPECT_EQ(sim_->Servo(0).target, at30Degrees) << c.name;
    }
    const auto beyond = Failure([&] { servo.Move(12000); });
    ASSERT_TRUE(beyond);
    EXPECT_EQ(beyond->problem(), "servo 1 at 115200 bit/s on " + sim_->PortName() +
                                         ": position 12000 is outside this servo's limiter range 3500..11500 "
                                         "(limit-low..limit-high); nothing was sent")
            << "the servo whose limiters refused it is named";
    EXPECT_EQ(std::pair(beyond->id(), beyond->rate()), std::pair(std::optional(1), std::optional(115200)));
    // limit-low..limit-high is 3500..11500, both ends within.
    for (const int limit : {3500, 11500}) {
        // Both ends of the range belong to it, so a comparison that shut out the limit itself
        // would fail here. The group move repeats the check because it is a separate call with the
        // same rule.
        EXPECT_NO_THROW(servo.Move(limit)) << limit;
        EXPECT_EQ(sim_->Servo(0).target, limit);
        EXPECT_NO_THROW(line.Group({1}).Move({{1, limit}})) << limit;
    }
    servo.Free();
    EXPECT_TRUE(sim_->Servo(0).freeMode);
}

TEST_F(Api, AGarbledBlockIsFlaggedAndNeverWrittenBack)
{
    Start({SimServo(1, k115200)});
    torvane::Line line = Open(115200);
    torvane::Servo servo = line.ServoAt(1, 115200);
    sim_->SetFault(torvane::sim::Fault::BadCheckWords);
    // Reading a block with bad check words is no failure: it comes back flagged and the caller
    // decides. Set has to refuse, because it would write back a whole block built on the garbled
    // one.
    EXPECT_FALSE(servo.Read().checkWordsPass);
    const auto stored = sim_->Servo(0).block;
    const auto refused = Failure([&] { servo.Set({{"stretch", 30}}); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), torvane::ErrorKind::Refused);
    EXPECT_EQ(refused->status(), "check-words");
    EXPECT_EQ(sim_->Servo(0).block, stored);
}

TEST_F(Api, AGarbledBlockGivesNoLimitersToMoveWithin)
{
    Start({SimServo(1, k115200)});
    torvane::Line line = Open(115200);
    torvane::Servo servo = line.ServoAt(1, 115200);
    torvane::Group group = line.Group({1});
    torvane::Motion motion(115200);
    // 7600 lies well inside the usual 3500..11500, so a refusal below cannot come from the
    // limiters' values. It has to come from the block that holds them.
    motion.AddFrame({.duration = 20ms, .positions = {{1, 7600}}});
    // The fault is set once the group and the motion exist, so what fails in the loop is the move
    // and not the preparation.
    sim_->SetFault(torvane::sim::Fault::BadCheckWords);
    const std::pair<const char*, std::function<void()>> moves[] = {
            {"Move", [&] { servo.Move(7600); }},
            {"MoveToAngle", [&] { servo.MoveToAngle(30.0); }},
            {"Group::Move",
             [&] {
                 group.Move({{1, 7600}});
             }},
            {"Group::Glide",
             [&] {
                 group.Glide({{1, 7600}}, 50ms);
             }},
            {"Play", [&] { line.Play(motion); }},
    };
    for (const auto& [name, move] : moves) {
        const auto refused = Failure(move);
        ASSERT_TRUE(refused) << name;
        EXPECT_EQ(refused->kind(), torvane::ErrorKind::Refused) << name;
        EXPECT_EQ(refused->status(), "check-words") << name;
        EXPECT_EQ(refused->id(), 1) << name;
        EXPECT_NE(std::string(refused->what()).find("check-word guard"), std::string::npos) << refused->what();
        EXPECT_NE(std::string(refused->what()).find("nothing was sent"), std::string::npos) << refused->what();
    }
    // The trace has not been cleared since the start, so this covers all five ways of moving at
    // once, including the first step of the glide and of the play.
    EXPECT_TRUE(TargetsSent(1).empty());
}

TEST_F(Api, APortFailureIsAPortErrorWhateverItConcerned)
{
    Start({SimServo(1, k115200)});
    {
        const auto missing = Failure([&] { torvane::Line("COM250", {.portMapDirectory = PortMap()}); });
        ASSERT_TRUE(missing);
        EXPECT_EQ(missing->kind(), torvane::ErrorKind::PortError);
        EXPECT_EQ(missing->port(), "COM250");
    }
    torvane::Line line = Open(115200);
    torvane::Servo servo = line.ServoAt(1, 115200);
    sim_->SetFault(torvane::sim::Fault::Unplug);
    const auto gone = Failure([&] { servo.Free(); });
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->kind(), torvane::ErrorKind::PortError);
    EXPECT_EQ(gone->status(), "port-gone");
    // The call was made on servo 1, yet the error names no servo: the port is what failed, and
    // naming an ID would send the user looking at the wrong thing.
    EXPECT_EQ(gone->id(), std::nullopt);
    EXPECT_EQ(torvane::ExitStatusOf(gone->kind()), 3);

    line.Close();
    // The servo object outlives the closing of its line. Its calls then throw, and the status
    // tells a line closed by the program from the port that vanished above.
    const auto closed = Failure([&] { servo.Get(); });
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->status(), "port-closed");
}

TEST_F(Api, AnAdapterThatDoesNotHearWhatItSendsIsAPortErrorNamingIt)
{
    // The 0 leaves answer loss at its default so that the third argument can be given: the servos
    // answer, but the sender does not hear its own frames.
    Start({SimServo(1, k115200), SimServo(17, k625000)}, 0, true);
    torvane::Line line = Open();
    const std::string unechoed = sim_->PortName() +
                                 " does not echo what it sends: Torvane needs an adapter whose RX hears its TX on "
                                 "the one servo wire";
    torvane::Servo servo = line.ServoAt(17, 625000);
    // A scan, a read and a search treat silence differently, so each is tried. None may pass the
    // missing echo off as a servo that is absent or does not answer.
    for (const std::function<void()>& call :
         std::vector<std::function<void()>>{[&] { line.Scan(); }, [&] { servo.Get(); }, [&] { line.ServoAt(1); }}) {
        const auto failure = Failure(call);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind(), torvane::ErrorKind::PortError);
        EXPECT_EQ(failure->status(), "answer-without-echo");
        // The whole text is compared, so a servo's name in front or a remedy about power behind
        // would fail the test.
        EXPECT_EQ(std::string(failure->what()), unechoed);
        EXPECT_EQ(failure->id(), std::nullopt);
    }
}

TEST_F(Api, WithoutAPortNameSeveralPortsAreNamedNotGuessed)
{
    Start({SimServo(1, k115200)});
    torvane::sim::LineOptions second;
    second.portMapDirectory = PortMap();
    torvane::sim::ServoLine other(second);
    const auto several = Failure([&] { torvane::Line("", {.portMapDirectory = PortMap()}); });
    ASSERT_TRUE(several);
    EXPECT_EQ(several->status(), "several-ports");
    for (const std::string& name : {sim_->PortName(), other.PortName()})
        EXPECT_NE(std::string(several->what()).find(name), std::string::npos) << several->what();

    // The list may hold other ports of the machine, so the loop looks for one entry that meets
    // every condition and ignores the rest.
    bool listed = false;
    for (const torvane::PortInfo& port : torvane::Ports(PortMap()))
        listed = listed || (port.name == other.PortName() && port.kind == torvane::PortKind::PseudoTerminal &&
                            port.access == torvane::PortAccess::Usable && !port.rates);
    EXPECT_TRUE(listed);
}

TEST_F(Api, AmongSeveralPortsOneThatCanBeOpenedIsSuggestedNeverABusyOne)
{
    // As COM1 and COM2 the links stand for any real ports of those numbers.
    torvane::sim::LineOptions options;
    options.portMapDirectory = PortMap();
    options.portName = "COM1";
    const torvane::sim::ServoLine held(options);
    options.portName = "COM2";
    const torvane::sim::ServoLine free(options);
    // This line keeps COM1 open and thereby busy. It has to stay alive until the failure below has
    // been collected, or both ports would count as free to open.
    const torvane::Line holder("COM1", {.portMapDirectory = PortMap()});
    const auto several = Failure([&] { torvane::Line("", {.portMapDirectory = PortMap()}); });
    ASSERT_TRUE(several);
    EXPECT_EQ(several->status(), "several-ports");
    const std::string what = several->what();
    EXPECT_EQ(what.rfind("several ports (COM1: busy — held by ", 0), 0u) << what;
    EXPECT_NE(what.find("; COM2: can be opened"), std::string::npos) << what;
    // COM1 comes first in the list, so suggesting COM2 shows that the example is picked by whether
    // the port can be opened and not by its place.
    EXPECT_NE(what.find(": name one, e.g. torvane::Line(\"COM2\")"), std::string::npos) << what;
    EXPECT_EQ(several->hint(), torvane::Hint::ChoosePort);
    std::vector<std::pair<std::string, torvane::PortAccess>> ports;
    // Ports of other numbers on the test machine may be reported as well, so just the two made
    // here are compared.
    for (const torvane::PortInfo& port : several->ports())
        if (port.name == "COM1" || port.name == "COM2")
            ports.emplace_back(port.name, port.access);
    EXPECT_EQ(ports, (std::vector<std::pair<std::string, torvane::PortAccess>>{{"COM1", torvane::PortAccess::Busy},
                                                                               {"COM2", torvane::PortAccess::Usable}}))
            << "the ports to choose from, each with whether it can be opened";
}

TEST_F(Api, ALoadRefusesAnyValueOutOfRangeAndNamesTheDefaultsItFills)
{
    Start({SimServo(1, k115200)});
    torvane::Line line = Open(115200);
    torvane::Servo servo = line.ServoAt(1, 115200);
    const auto stored = sim_->Servo(0).block;

    // 999 is beyond what stretch takes. The load must be refused as a whole and not clamp the
    // value, which the comparison with the stored block confirms.
    const auto tooLarge = Failure([&] { servo.Load(File("big.SVB", "[Torvane]\r\nSTR=999\r\n")); });
    ASSERT_TRUE(tooLarge);
    EXPECT_EQ(tooLarge->kind(), torvane::ErrorKind::InvalidValue);
    EXPECT_NE(std::string(tooLarge->what()).find("nothing was written"), std::string::npos) << tooLarge->what();
    EXPECT_EQ(sim_->Servo(0).block, stored);
    EXPECT_THROW(servo.Load(File("none.SVB", "no section\n")), torvane::FileError);

    const auto only = File("only.SVB", "[Torvane]\r\nSTR=80\r\nSAF=junk\r\n");
    const torvane::ParameterValues before = servo.Get();
    // With `onlyPresent` the unreadable SAF entry counts as absent: it changes nothing and gets no
    // default, so stretch is the single change written.
    const torvane::LoadReport present = servo.Load(only, {.onlyPresent = true});
    EXPECT_EQ(present.changes, (torvane::Changes{{"stretch", {before.at("stretch"), 80}}}));
    EXPECT_TRUE(present.filledWithDefaults.empty());

    // Without `onlyPresent` the same file describes a complete set, and the twelve entries it does
    // not usefully give are filled in and reported. The dry run keeps those defaults from being
    // written.
    const torvane::LoadReport filled = servo.Load(only, {.dryRun = true});
    EXPECT_EQ(filled.filledWithDefaults.size(), 12u);
    EXPECT_EQ(filled.filledWithDefaults.front(), "SPD=100");
    EXPECT_NE(std::find(filled.filledWithDefaults.begin(), filled.filledWithDefaults.end(), "SAF=100"),
              filled.filledWithDefaults.end())
            << "a value that is no integer takes its default too";
    // The filled-in SAF=100 arrives as the parameter `protection`. Calling at() also requires that
    // it is listed as a change, so the servo's value before must have been another.
    EXPECT_EQ(filled.changes.at("protection").after, 100);
}

TEST_F(Api, DumpThenLoadGivesTheSameServoBack)
{
    Start({SimServo(1, k115200)});
    torvane::Line line = Open(115200);
    torvane::Servo servo = line.ServoAt(1, 115200);
    const auto path = directory_.Path() / "arm.SVB";
    servo.Dump(path);
    EXPECT_EQ(servo.DumpText().text.size(), std::filesystem::file_size(path));
    // An empty set of changes is the round trip's proof: each value in the file equals what the
    // servo holds.
    EXPECT_TRUE(servo.Load(path).changes.empty());
    EXPECT_THROW(servo.Dump(directory_.Path()), torvane::FileError) << "a folder is no parameter file";
}

TEST_F(Api, ChangedIdAndRateAreWhereTheServoIsAddressedNext)
{
    Start({SimServo(1, k115200), SimServo(31, k625000)});
    torvane::Line line = Open();
    torvane::Servo servo = line.ServoAt(1, 115200);
    // ID 31 is taken at 625000 while this servo runs at 115200. The change is refused all the
    // same, since two servos with one ID could no longer be told apart by ID alone.
    const auto taken = Failure([&] { servo.ChangeId(31); });
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->kind(), torvane::ErrorKind::Refused);
    EXPECT_EQ(taken->status(), "occupied");
    EXPECT_EQ(sim_->Servo(0).id, 1);

    // The servo object follows both changes: the rate change is already addressed to ID 5, and the
    // later Get goes to ID 5 at 1250000. An object that kept the old address would find nobody
    // there.
    servo.ChangeId(5);
    servo.ChangeRate(1250000);
    EXPECT_EQ(servo.id(), 5);
    EXPECT_EQ(servo.rate(), 1250000);
    EXPECT_EQ(sim_->Servo(0).id, 5);
    EXPECT_EQ(sim_->Servo(0).rateCode, 0);
    // The second lookup searches by ID alone, so the servo is also found at its new rate by
    // someone who knows nothing of the change.
    EXPECT_EQ(servo.Get("stretch"), line.ServoAt(5).Get("stretch"));
}

TEST_F(Api, ThreadsShareALineOneExchangeAtATime)
{
    Start({SimServo(1, k115200), SimServo(2, k115200)});
    torvane::Line line = Open(115200);
    std::vector<torvane::Servo> servos{line.ServoAt(1, 115200), line.ServoAt(2, 115200)};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (torvane::Servo& servo : servos)
        threads.emplace_back([&servo, &failures] {
            // Two threads with twenty rounds of two calls put eighty calls on one line. If their
            // exchanges mixed, a thread would read the other's answer and a failure would be
            // counted.
            for (int i = 0; i < 20; ++i) {
                try {
                    servo.Free();
                    servo.Get("stretch");
                } catch (const torvane::Error&) {
                    // The error is counted here because an exception that leaves a thread's
                    // function ends the whole program. The counter is atomic since both threads
                    // may raise it.
                    ++failures;
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
}

}  // namespace

TEST_F(Api, AGroupIsPosedByHandThenMovedAndRefusesATargetBeyondItsLimiters)
{
    Start({SimServo(3, k115200), SimServo(4, k115200)});
    torvane::Line line = Open();
    // The IDs are given out of order and with a repeat; the group keeps each once, in ascending
    // order.
    torvane::Group legs = line.Group({4, 3, 4});
    EXPECT_EQ(legs.ids(), (std::vector<int>{3, 4}));
    EXPECT_EQ(legs.rate(), 115200) << "found, as both servos answer there";
    const std::map<int, int> pose = legs.Free();
    EXPECT_EQ(pose.size(), 2u);
    // Servo(0) and Servo(1) go by the order given to Start, not by ID: here they are IDs 3 and 4.
    EXPECT_TRUE(sim_->Servo(0).freeMode && sim_->Servo(1).freeMode);

    legs.Move({{3, 8000}, {4, 7000}}, {.speed = 60});
    EXPECT_EQ(sim_->Servo(0).target, 8000);
    EXPECT_EQ(sim_->Servo(1).target, 7000);

    sim_->ClearTrace();
    // 7600 would be allowed for servo 3, but 12000 is beyond servo 4's 11500. Every target is
    // checked before the first is sent, so servo 3 keeps 8000 and the group does not end up half
    // moved.
    const auto refused = Failure([&] { legs.Move({{3, 7600}, {4, 12000}}); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), torvane::ErrorKind::InvalidValue) << refused->what();
    EXPECT_EQ(sim_->Servo(0).target, 8000) << "one target refused, none sent";
    EXPECT_THROW(legs.Move({{5, 7500}}), torvane::InvalidValue);
}

TEST_F(Api, AMotionIsCheckedSavedLoadedAndPlayedToItsLastFrame)
{
    Start({SimServo(3, k115200), SimServo(4, k115200)});
    torvane::Motion motion(115200);
    motion.SetLabel(3, "left knee");
    motion.AddFrame({.name = "stand", .duration = 100ms, .positions = {{3, 7500}, {4, 7500}}});
    // Position 0 would let the servo go in the middle of a play, so a frame cannot hold it. The
    // message gives the path to the entry, `positions.3`.
    const auto bad = Failure([&] { motion.AddFrame({.duration = 100ms, .positions = {{3, 0}}}); });
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->kind(), torvane::ErrorKind::InvalidValue);
    EXPECT_NE(std::string(bad->what()).find("positions.3"), std::string::npos) << bad->what();
    motion.AddFrame(
            {.name = "kneel", .duration = 200ms, .positions = {{3, 9000}, {4, 6000}}, .ease = torvane::Ease::Smooth});
    ASSERT_EQ(motion.frames().size(), 2u) << "the refused frame left the motion as it was";

    const auto path = directory_.Path() / "kneel.json";
    motion.Save(path);
    const torvane::Motion loaded = torvane::Motion::Load(path);
    EXPECT_EQ(loaded.labels().at(3), "left knee");
    ASSERT_EQ(loaded.frames().size(), 2u);
    EXPECT_EQ(loaded.frames()[1].ease, torvane::Ease::Smooth);

    torvane::Line line = Open();
    // At 50 Hz a tick falls every 20 ms, so the 200 ms frame is spread over about ten steps. The
    // last one must land exactly on the frame's positions, whatever the easing did before.
    const torvane::PlayReport report = line.Play(loaded, {.hz = 50});
    EXPECT_FALSE(report.stopped);
    EXPECT_GT(report.meanTick, 0ns) << "a tick's two targets and their answers take wire time";
    EXPECT_EQ(report.lastSent, (std::map<int, int>{{3, 9000}, {4, 6000}}));
    EXPECT_EQ(sim_->Servo(0).target, 9000);
    EXPECT_EQ(sim_->Servo(1).target, 6000);
    EXPECT_FALSE(sim_->Servo(0).freeMode || sim_->Servo(1).freeMode) << "a play never lets a servo go";
    // NaN compares false with everything, so a range check written as "below 0.01 or above 100"
    // would let it through.
    const auto tempo = Failure([&] { line.Play(loaded, {.tempo = std::nan("")}); });
    ASSERT_TRUE(tempo);
    EXPECT_STREQ(tempo->what(), ".tempo = nan: a tempo is 0.01..100 (2 plays twice as fast)");

    // The text is well-formed JSON, so it is the content that is refused, as an error of the file
    // and not of a value.
    EXPECT_THROW(torvane::Motion::Load(File("bad.json", "{\"torvane_motion\": 2}")), torvane::FileError);
}

TEST_F(Api, ARecordingChecksItsFileAndTheFrameBeforeLettingAnyServoGo)
{
    Start({SimServo(3, k115200), SimServo(4, k115200)});
    torvane::Line line = Open(115200);
    torvane::Group legs = line.Group({3, 4});
    torvane::Motion motion(115200);
    // Recording lets the servos go to read their pose, and a robot standing on them would sag.
    // Whatever can be known to fail must therefore be found first: the file, the rate and the
    // frame itself.
    const struct {
        const char* what;
        std::function<void()> record;
        torvane::ErrorKind kind;
        std::string says;
    } refusals[] = {
            {"a missing folder", [&] { motion.Record(legs, directory_.Path() / "missing" / "walk.json", 500ms); },
             torvane::ErrorKind::FileError, "missing/walk.json: "},
            {"another rate",
             [&] {
                 torvane::Group there = line.Group({3, 4}, 625000);
                 motion.Record(there, directory_.Path() / "walk.json", 500ms);
             },
             torvane::ErrorKind::InvalidValue, "the group is at 625000 bit/s and the motion at 115200 bit/s"},
            {"no duration", [&] { motion.Record(legs, directory_.Path() / "walk.json", 0ms); },
             torvane::ErrorKind::InvalidValue, "frame 1: duration_ms: 0 must be above 0"},
    };
    for (const auto& refusal : refusals) {
        sim_->ClearTrace();
        const auto failure = Failure(refusal.record);
        ASSERT_TRUE(failure) << refusal.what;
        EXPECT_EQ(failure->kind(), refusal.kind) << refusal.what << ": " << failure->what();
        EXPECT_NE(std::string(failure->what()).find(refusal.says), std::string::npos) << failure->what();
        // The count includes making the group at 625000 inside the second case, so a group given
        // its rate sends nothing either.
        EXPECT_EQ(Frames(), 0u) << refusal.what;
    }
    EXPECT_FALSE(sim_->Servo(0).freeMode || sim_->Servo(1).freeMode);
    EXPECT_TRUE(motion.frames().empty());

    // The pose returned, the frame added and the frame in the file are the same positions, and the
    // servos stay free afterwards so that the next pose can be set by hand.
    const std::map<int, int> pose = motion.Record(legs, directory_.Path() / "walk.json", 500ms, "stand");
    EXPECT_EQ(pose.size(), 2u);
    EXPECT_TRUE(sim_->Servo(0).freeMode && sim_->Servo(1).freeMode);
    const torvane::Motion saved = torvane::Motion::Load(directory_.Path() / "walk.json");
    ASSERT_EQ(saved.frames().size(), 1u);
    EXPECT_EQ(saved.frames()[0].name, "stand");
    EXPECT_EQ(saved.frames()[0].positions, pose);

    // No servo 5 is on the line, yet the error is about the first frame's servos, 3 and 4. That
    // check needs no answer and comes before anything is sent.
    torvane::Group other = line.Group({5}, 115200);
    sim_->ClearTrace();
    const auto outside = Failure([&] { motion.Record(other, directory_.Path() / "walk.json", 500ms); });
    ASSERT_TRUE(outside);
    EXPECT_NE(std::string(outside->what()).find("frame 2: positions.5: servo 5 is not in the first frame"),
              std::string::npos)
            << outside->what();
    EXPECT_EQ(Frames(), 0u);
}

TEST_F(Api, APlayStoppedByItsCallerHoldsTheServos)
{
    Start({SimServo(3, k115200)});
    torvane::Motion motion(115200);
    motion.AddFrame({.duration = 50ms, .positions = {{3, 7500}}});
    motion.AddFrame({.duration = 5000ms, .positions = {{3, 9000}}});
    torvane::Line line = Open();
    int asked = 0;
    // The eleventh question is answered with a stop. The second frame lasts five seconds, which
    // leaves the play far from 9000 at that point.
    const torvane::PlayReport report = line.Play(motion, {.stop = [&] { return ++asked > 10; }});
    EXPECT_TRUE(report.stopped);
    EXPECT_LT(sim_->Servo(0).target, 9000) << "stopped before the last frame";
    // A stop must leave the servo holding its last target, because letting it go would drop
    // whatever it carries.
    EXPECT_FALSE(sim_->Servo(0).freeMode);
}

TEST_F(Api, AGlideStartsFromTheLastTargetsSentAndAfterAFreeGoesStraightThere)
{
    Start({SimServo(3, k115200), SimServo(4, k115200)});
    torvane::Line line = Open(115200);
    torvane::Group legs = line.Group({3, 4});
    legs.Move({{3, 7000}, {4, 7000}});
    sim_->ClearTrace();
    EXPECT_EQ(legs.Glide({{3, 8000}}, 200ms), (std::map<int, int>{{3, 8000}}));
    const std::vector<int> glide = TargetsSent(3);
    // Three targets are the least that show a glide: the start, something between and the end. The
    // sorted check below then rules out a step backwards.
    ASSERT_GE(glide.size(), 3u);
    EXPECT_EQ(glide.front(), 7000) << "from the last target the line sent";
    EXPECT_EQ(glide.back(), 8000);
    EXPECT_TRUE(std::is_sorted(glide.begin(), glide.end()));
    EXPECT_TRUE(TargetsSent(4).empty()) << "a servo not named is left alone";

    legs.Free();
    // Without this the first glide's targets would still be in the trace, and front() would give
    // its 7000.
    sim_->ClearTrace();
    legs.Glide({{3, 7200}}, 100ms);
    EXPECT_EQ(TargetsSent(3).front(), 7200) << "a servo let go has no last target to start from";
    EXPECT_THROW(legs.Glide({{3, 7500}}, 0ms), torvane::InvalidValue);
}

TEST_F(Api, TheLinesStopRequestEndsAScanOrSearchWithNothingMoreSent)
{
    Start({SimServo(1, k625000)});
    std::atomic<int> asked = 0;
    std::atomic<int> allowed = 0;
    // The callback asks for a stop once the questions exceed `allowed`. With 3 the fourth is
    // refused, counted from the line's construction because `asked` is not reset before the scan.
    torvane::Line line(sim_->PortName(), {.timeout = 20ms, .portMapDirectory = PortMap(), .stop = [&] {
                                              ++asked;
                                              return asked > allowed;
                                          }});
    allowed = 3;
    EXPECT_THROW(line.Scan(), torvane::Stopped);
    const std::size_t afterScan = Frames();
    // The 96 are the 32 IDs at three rates. Fewer than ten frames leaves room for more than one
    // frame between two questions.
    EXPECT_LT(afterScan, 10u) << "no probe after the stop, of the 96 a scan makes";
    asked = 0;
    allowed = 1;
    EXPECT_THROW(line.ServoAt(1), torvane::Stopped);
    EXPECT_LE(Frames() - afterScan, 2u) << "the search went on after the stop";
    try {
        line.ServoAt(1);
    } catch (const torvane::Error&) {
        // Stopped has to be a type apart from Error, or a program's ordinary error handler would
        // report the user's own cancel as a fault.
        ADD_FAILURE() << "a stop is no failure";
    } catch (const torvane::Stopped&) {}
    // A full search is at most 96 probes, so a limit of 1000 is out of reach and the same line can
    // finish its search after three stops.
    allowed = 1000;
    EXPECT_EQ(line.ServoAt(1).rate(), 625000) << "the line is usable afterwards";
    EXPECT_FALSE(line.closed());
    line.Close();
    EXPECT_TRUE(line.closed());
}

}  // namespace torvane::test
