// The calls and fields a command-line program needs beside the basic ones:
// a scan's progress and what it could not read, a servo heard before it is
// reported, what an ID or rate change did, a group of every servo found, a
// play's dry run and progress, a parameter file read before any servo is
// addressed, and the fields of an error a program words its hints from.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "ApiFixture.h"

namespace torvane::test {
namespace {

using namespace std::chrono_literals;

// Each test puts simulated servos on a line with Start, opens a library line on it with Open, and
// makes the calls a program would make. Results are checked from two sides: the values or the
// error the library hands back, and what the simulator saw, chiefly the number of frames sent.
// ClearTrace restarts that count, so it has to come before the call being measured. Expected
// errors are caught through Failure, whose result is asserted before its fields are read.
TEST_F(Api, AScanTellsItsProgressAndEndsWhereItsCallerSaysWithWhatItFound)
{
    Start({SimServo(3, k115200), SimServo(17, k625000)});
    torvane::Line line = Open();
    std::vector<std::size_t> done;
    std::vector<int> foundAt;
    const torvane::ScanResult all = line.Scan({.ids = {3, 17}, .progress = [&](const torvane::ScanProgress& p) {
                                                   // No rates are given, so the total is 2 IDs times 3
                                                   // rates, 6 probes.
                                                   EXPECT_EQ(p.total, 6u);
                                                   done.push_back(p.done);
                                                   if (p.found)
                                                       foundAt.push_back(p.found->id * 1000 + p.rate / 1000);
                                                   return true;
                                               }});
    EXPECT_EQ(done, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(foundAt, (std::vector<int>{3115, 17625})) << "each servo told as its probe found it";
    EXPECT_FALSE(all.stopped);

    sim_->ClearTrace();
    // The callback returns true to go on. It does so while a probe finds nothing and turns false
    // at the first servo found, which here is the very first probe.
    const torvane::ScanResult first =
            line.Scan({.ids = {3, 17}, .progress = [](const torvane::ScanProgress& p) { return p.found == nullptr; }});
    EXPECT_TRUE(first.stopped);
    ASSERT_EQ(first.size(), 1u) << "what was found before the end is returned";
    EXPECT_EQ(first.servos[0].id, 3);
    EXPECT_EQ(Frames(), 1u) << "nothing more sent after the callback said to end";
}

TEST_F(Api, AScanListsTheProbesAnsweredBadlyAndALineWithoutEchoIsThePortsFailure)
{
    Start({SimServo(1, k115200)});
    torvane::Line line = Open(115200);
    // The fault makes servo 1 answer with too few bytes. ID 2 has no servo at all, and its silence
    // must not be listed as a bad probe, so exactly one entry is expected.
    sim_->SetFault(torvane::sim::Fault::ShortAnswer);
    const torvane::ScanResult garbled = line.Scan({.ids = {1, 2}});
    EXPECT_TRUE(garbled.empty());
    ASSERT_EQ(garbled.badProbes.size(), 1u);
    EXPECT_EQ(garbled.badProbes[0].id, 1);
    EXPECT_EQ(garbled.badProbes[0].rate, 115200);
    EXPECT_EQ(garbled.badProbes[0].status, "short-answer");
    ASSERT_EQ(garbled.warnings.size(), 1u);
    // rfind with position 0 only matches at the start, so this tests the prefix and leaves the
    // reason in the brackets open.
    EXPECT_EQ(garbled.warnings[0].rfind("ID 1 at 115200 bit/s answered badly (", 0), 0u) << garbled.warnings[0];

    torvane::sim::LineOptions silent;
    silent.portMapDirectory = PortMap();
    silent.noEcho = true;
    // A second simulator beside sim_, whose line returns no echo of what is sent.
    const torvane::sim::ServoLine echoless(silent);
    torvane::Line quiet(echoless.PortName(), {.timeout = 20ms, .portMapDirectory = PortMap()});
    const auto failed = Failure([&] { quiet.Scan({.ids = {1}, .rates = {115200, 625000}}); });
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->kind(), torvane::ErrorKind::PortError);
    EXPECT_EQ(failed->status(), "no-echo");
    // Both rates appear in the message, so the failure is worded for the scan as a whole and not
    // for the first rate that got no echo.
    EXPECT_NE(std::string(failed->what()).find("(no probe at 115200, 625000 bit/s got its echo)"), std::string::npos)
            << failed->what();
}

TEST_F(Api, AnAnsweringServoHasAnsweredBeforeItIsReturned)
{
    Start({SimServo(1, k115200)});
    torvane::Line line = Open();
    // With both ID and rate given, ServoAt returns a handle even though no servo 9 exists on this
    // line.
    EXPECT_EQ(line.ServoAt(9, 625000).id(), 9);
    EXPECT_EQ(Frames(), 0u) << "an address: nothing sent";
    const auto silent = Failure([&] { line.AnsweringServo(9, 625000); });
    ASSERT_TRUE(silent);
    EXPECT_EQ(silent->kind(), torvane::ErrorKind::NoAnswer);
    // The error's ID and rate are optionals, so the expected values are wrapped to make the pairs
    // comparable.
    EXPECT_EQ(std::pair(silent->id(), silent->rate()), std::pair(std::optional(9), std::optional(625000)));
    EXPECT_EQ(silent->problem(), sim_->PortName() + ": servo 9 did not answer at 625000 bit/s")
            << "named as what was asked for, as a search names it";
    sim_->ClearTrace();
    const torvane::Servo heard = line.AnsweringServo(1, 115200);
    // One frame is enough: with the ID and rate both known, nothing is searched.
    EXPECT_EQ(Frames(), 1u);
    EXPECT_EQ(heard.description(), "servo 1 at 115200 bit/s on " + sim_->PortName());
}

TEST_F(Api, IdAndRateChangesSayWhatTheyDidAndNameTheServoInTheWay)
{
    Start({SimServo(1, k115200), SimServo(31, k625000)});
    torvane::Line line = Open();
    torvane::Servo servo = line.ServoAt(1, 115200);
    // The servo with ID 31 sits at 625000 while this one is at 115200, so the refusal shows that
    // the new ID is looked for at other rates too.
    const auto taken = Failure([&] { servo.ChangeId(31); });
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->status(), "occupied");
    EXPECT_EQ(taken->servos(), (std::vector<torvane::ServoAddress>{{31, 625000}}));

    // A Change holds the value before and the value after. The refused change above left the ID at
    // 1, so this one starts from 1.
    EXPECT_EQ(servo.ChangeId(5), (torvane::Change{1, 5}));
    sim_->ClearTrace();
    // The old value is 5 here, so the handle follows its servo to the new ID; otherwise this call
    // would address an ID nobody answers to.
    EXPECT_EQ(servo.ChangeId(5), (torvane::Change{5, 5})) << "it has that ID already";
    EXPECT_EQ(sim_->Servo(0).id, 5);
    // The handle follows the rate as well: the repeated call below reports 1250000 as the old
    // value.
    EXPECT_EQ(servo.ChangeRate(1250000), (torvane::Change{115200, 1250000}));
    EXPECT_EQ(servo.ChangeRate(1250000), (torvane::Change{1250000, 1250000}));
    EXPECT_EQ(sim_->Servo(0).rateCode, 0);
}

TEST_F(Api, EveryServoIsAGroupOfWhatAScanFindsAtOneRate)
{
    Start({SimServo(3, k115200), SimServo(4, k115200), SimServo(9, k625000)});
    torvane::Line line = Open();
    // Three servos answer at two rates. A group has one rate, so without one named the call fails
    // and lists every servo found for the caller to choose from.
    const auto several = Failure([&] { line.EveryServo(); });
    ASSERT_TRUE(several);
    EXPECT_EQ(several->kind(), torvane::ErrorKind::InvalidValue);
    EXPECT_EQ(several->status(), "several-rates");
    EXPECT_EQ(several->servos(), (std::vector<torvane::ServoAddress>{{3, 115200}, {4, 115200}, {9, 625000}}));

    const torvane::Group legs = line.EveryServo(115200);
    EXPECT_EQ(legs.ids(), (std::vector<int>{3, 4}));
    EXPECT_EQ(legs.rate(), 115200);
    // No servo is at this rate, and that is an error rather than an empty group.
    const auto none = Failure([&] { line.EveryServo(1250000); });
    ASSERT_TRUE(none);
    EXPECT_EQ(none->kind(), torvane::ErrorKind::NoAnswer);
    EXPECT_EQ(std::string(none->what()),
              "no servo answers on " + sim_->PortName() + " at 1250000 bit/s — is it powered and wired?");
}

TEST_F(Api, APlaysDryRunChecksEverythingAndSendsNoTarget)
{
    Start({SimServo(3, k115200), SimServo(4, k115200)});
    torvane::Motion motion(115200);
    motion.AddFrame({.name = "stand", .duration = 40ms, .positions = {{3, 7500}, {4, 7500}}});
    motion.AddFrame({.duration = 40ms, .positions = {{4, 8000}}, .speed = {{4, 60}}});
    EXPECT_EQ(motion.ids(), (std::vector<int>{3, 4}));
    // Frame 2 names only servo 4, so its pose takes servo 3's 7500 over from frame 1. Poses are
    // therefore complete for every servo, whatever a frame leaves out.
    EXPECT_EQ(motion.Poses(), (std::vector<std::map<int, int>>{{{3, 7500}, {4, 7500}}, {{3, 7500}, {4, 8000}}}));
    // The index counts from 0 but the name counts from 1, and the quoted part appears only when
    // the frame has a name.
    EXPECT_EQ(motion.FrameName(0), "frame 1 (\"stand\")");
    EXPECT_EQ(motion.FrameName(1), "frame 2");
    torvane::Line line = Open();

    const torvane::PlayReport dry = line.Play(motion, {.dryRun = true});
    EXPECT_EQ(dry.ticks, 0);
    EXPECT_TRUE(TargetsSent(3).empty() && TargetsSent(4).empty());
    EXPECT_EQ(Frames(), 2u) << "each servo's block read for its limiters, nothing else";
    // This frame stays in the motion and makes it unplayable, which is why the real play below
    // builds one of its own.
    motion.AddFrame({.duration = 40ms, .positions = {{3, 12000}}});
    sim_->ClearTrace();
    EXPECT_THROW(line.Play(motion, {.dryRun = true}), torvane::InvalidValue) << "beyond the limiters";

    std::vector<std::pair<std::size_t, int>> started;
    torvane::Motion twice(115200);
    twice.AddFrame({.duration = 20ms, .positions = {{3, 7500}}});
    twice.AddFrame({.duration = 20ms, .positions = {{3, 7600}}});
    const torvane::PlayReport played =
            line.Play(twice, {.loops = 2, .frameStarted = [&](std::size_t frame, int loop, std::chrono::nanoseconds) {
                                  started.emplace_back(frame, loop);
                              }});
    // Pairs are frame index, then loop, both from 0: the two frames run through once before the
    // second loop starts.
    EXPECT_EQ(started, (std::vector<std::pair<std::size_t, int>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    EXPECT_EQ(played.frame, 1u);
}

TEST_F(Api, AParameterFileIsReadAndCheckedBeforeAnyServoIsAddressed)
{
    Start({SimServo(1, k115200)});
    const auto few = File("few.SVB", "[Torvane]\r\nSTR=80\r\nPUNCH=3\r\n");
    // With true, only the values present in the file are returned. Without it, as below, the
    // others are filled in and listed by their file keys, such as SPD=100.
    const torvane::ParameterFile present = torvane::ReadParameterFile(few, true);
    EXPECT_EQ(present.values, (torvane::ParameterValues{{"stretch", 80}, {"punch", 3}}));
    EXPECT_TRUE(present.filledWithDefaults.empty());
    const torvane::ParameterFile filled = torvane::ReadParameterFile(few);
    EXPECT_EQ(filled.values.at("speed"), 100);
    EXPECT_EQ(filled.filledWithDefaults.front(), "SPD=100");
    // A value out of range and a file that cannot be read are told apart by the exception type.
    EXPECT_THROW(torvane::ReadParameterFile(File("big.SVB", "[Torvane]\r\nSTR=999\r\n")), torvane::InvalidValue);
    EXPECT_THROW(torvane::ReadParameterFile(directory_.Path() / "missing.SVB"), torvane::FileError);
    const auto notes = File("notes.txt", "my notes\n");
    // An existing file that holds something other than parameters is refused as a dump target,
    // while a path that does not exist yet is accepted.
    EXPECT_THROW(torvane::CheckDumpTarget(notes), torvane::FileError);
    EXPECT_NO_THROW(torvane::CheckDumpTarget(directory_.Path() / "new.SVB"));
    EXPECT_EQ(Frames(), 0u);

    torvane::Line line = Open(115200);
    torvane::Servo servo = line.ServoAt(1, 115200);
    const torvane::LoadReport loaded = servo.Load(present);
    // Each change pairs the servo's old value with the file's: stretch goes from 60 to 80, punch
    // from 1 to 3. Values the file did not have are not touched.
    EXPECT_EQ(loaded.changes, (torvane::Changes{{"stretch", {60, 80}}, {"punch", {1, 3}}}));
    EXPECT_EQ(servo.Get("stretch"), 80);
    // Read back to show that checking the dump target did not truncate or alter the file.
    std::ifstream kept(notes);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "my notes\n");
}

TEST_F(Api, AGarbledBlockComesWithTheWarningNamingTheServo)
{
    Start({SimServo(1, k115200)});
    torvane::Line line = Open(115200);
    torvane::Servo servo = line.ServoAt(1, 115200);
    EXPECT_TRUE(servo.Read().warning.empty());
    sim_->SetFault(torvane::sim::Fault::BadCheckWords);
    const torvane::BlockValues garbled = servo.Read();
    // A block failing the guard is still returned, with the warning set, instead of throwing. The
    // fault stays on, so the dump and the scan below meet it too and must word it the same way.
    EXPECT_EQ(garbled.warning, servo.description() + ": the block read fails the check-word guard: it may be garbled "
                                                     "(two servos with one ID?)");
    EXPECT_EQ(servo.DumpText().warning, garbled.warning);
    EXPECT_EQ(line.Scan({.ids = {1}, .read = true}).servos.at(0).block->warning, garbled.warning);
}

TEST_F(Api, AnErrorCarriesTheFieldsAProgramWordsItsHintFrom)
{
    Start({SimServo(3, k115200), SimServo(17, k625000)});
    torvane::Line line = Open();
    // No ID is given, so ServoAt has to search, and two servos answering leave it no single
    // choice.
    const auto several = Failure([&] { line.ServoAt(); });
    ASSERT_TRUE(several);
    EXPECT_EQ(several->hint(), torvane::Hint::ChooseServo);
    EXPECT_EQ(several->servos(), (std::vector<torvane::ServoAddress>{{3, 115200}, {17, 625000}}));
    // what() is the problem followed by the advice, so a program can print problem() and word its
    // own advice.
    EXPECT_EQ(std::string(several->what()), several->problem() + ": choose one by its ID (and rate)");

    const auto missing = Failure([] { torvane::Line("/dev/ttyUSB99"); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status(), "missing");
    // Comparing with std::errc goes by the portable condition, not by the platform's own error
    // number.
    EXPECT_EQ(missing->code(), std::errc::no_such_file_or_directory) << missing->code().message();
    EXPECT_EQ(missing->port(), "/dev/ttyUSB99");

    torvane::Motion motion(115200);
    motion.AddFrame({.duration = 20ms, .positions = {{3, 7500}}});
    // The directory does not exist, and Save reports that rather than creating it.
    const auto unsaved = Failure([&] { motion.Save(directory_.Path() / "missing" / "walk.json"); });
    ASSERT_TRUE(unsaved);
    EXPECT_EQ(unsaved->kind(), torvane::ErrorKind::FileError);
    EXPECT_EQ(unsaved->code(), std::errc::no_such_file_or_directory) << unsaved->what();
    const auto tempo = Failure([&] { line.Play(motion, {.tempo = 0}); });
    ASSERT_TRUE(tempo);
    EXPECT_EQ(tempo->hint(), torvane::Hint::FixArgument);
    // The rejected value is carried as text, so 0 comes back as "0".
    EXPECT_EQ(std::pair(tempo->argument(), tempo->value()), std::pair(std::string("tempo"), std::string("0")));
    EXPECT_EQ(tempo->problem(), "a tempo is 0.01..100 (2 plays twice as fast)");

    torvane::Servo servo = line.ServoAt(3, 115200);
    // Position 0 is refused as a target, and the hint points to Free instead.
    const auto free = Failure([&] { servo.Move(0); });
    ASSERT_TRUE(free);
    EXPECT_EQ(free->hint(), torvane::Hint::UseFree);
}

}  // namespace

}  // namespace torvane::test
