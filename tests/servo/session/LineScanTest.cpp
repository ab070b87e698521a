// The line scan on a scripted port: the order of probes, what is found and
// read, stopping from the progress callback, the rate afterwards, and a
// port that fails under it.
#include <gtest/gtest.h>

#include "ScriptedPort.h"
#include "ServoReplies.h"
#include "servo/session/LineScan.h"

namespace torvane::session {

using servo::IdReadFrame;
using servo::kSpeedSub;
using servo::kStretchSub;
using servo::LiveReadFrame;
using servo::Status;

namespace {

using namespace servo::testing;

class LineScanTest : public ::testing::Test {
protected:
    ScriptedPort port;
    ServoSession session{port, servo::LineRules::Fast(), [](std::chrono::milliseconds) {}};
};

TEST_F(LineScanTest, ProbesEveryIdAtEveryRateAndFindsEachServoAtItsOwn)
{
    // IDs 0..2 at two rates; ID 1 answers at 115200, ID 2 at 1250000.
    port.Answer(LiveReadFrame(0, kStretchSub));
    port.Answer(LiveReadReply(1, kStretchSub, 40));
    port.Answer(LiveReadReply(1, kSpeedSub, 90));
    port.Answer(LiveReadFrame(2, kStretchSub));
    port.Answer(LiveReadFrame(0, kStretchSub));
    port.Answer(LiveReadFrame(1, kStretchSub));
    port.Answer(LiveReadReply(2, kStretchSub, 50));
    port.Answer(LiveReadReply(2, kSpeedSub, 127));
    port.bitRate = 625000;

    ScanRequest request;
    request.bitRates = {115200, 1250000};
    request.ids = {0, 1, 2};
    request.readSpeed = true;
    std::vector<std::string> progress;
    request.progress = [&](const ScanProgress& p) {
        progress.push_back(std::to_string(p.done) + "/" + std::to_string(p.total) + " " + std::to_string(p.id) + "@" +
                           std::to_string(p.bitRate) + (p.found ? " found" : ""));
        return true;
    };
    const ScanReport report = ScanLine(session, request);
    EXPECT_EQ(report.status, Status::Ok);
    EXPECT_FALSE(report.stopped);
    EXPECT_EQ(report.found,
              (std::vector<FoundServo>{{1, 115200, 40, 90, std::nullopt}, {2, 1250000, 50, 127, std::nullopt}}));
    EXPECT_EQ(progress, (std::vector<std::string>{"1/6 0@115200", "2/6 1@115200 found", "3/6 2@115200", "4/6 0@1250000",
                                                  "5/6 1@1250000", "6/6 2@1250000 found"}));
    EXPECT_EQ(port.writes.size(), 8u);
    EXPECT_EQ(port.writes[0], LiveReadFrame(0, kStretchSub));
    EXPECT_EQ(port.bitRate, 625000);  // as before the scan
}

TEST_F(LineScanTest, ReadsTheBlockOfEachServoFoundWhenAsked)
{
    const servo::ParameterBlock block = GoodBlock();
    port.Answer(LiveReadFrame(0, kStretchSub));
    port.Answer(LiveReadReply(1, kStretchSub, 40));
    port.Answer(BlockReadReply(1, block));
    port.Answer(LiveReadReply(2, kStretchSub, 50));
    port.Silence();  // ID 2's block read goes unanswered: the servo is still listed
    ScanRequest request;
    request.bitRates = {625000};
    request.ids = {0, 1, 2};
    request.readBlock = true;
    const ScanReport report = ScanLine(session, request);
    EXPECT_EQ(report.status, Status::Ok);
    EXPECT_EQ(report.found, (std::vector<FoundServo>{{1, 625000, 40, std::nullopt, block},
                                                     {2, 625000, 50, std::nullopt, std::nullopt}}));
    EXPECT_EQ(port.writes[2], servo::BlockReadFrame(1));
    EXPECT_EQ(port.writes.size(), 5u);
}

TEST_F(LineScanTest, StopsAfterTheProbeTheCallbackRefusesAndGoesToTheAskedRate)
{
    ScanRequest request;
    request.finalBitRate = 1250000;
    request.progress = [](const ScanProgress& p) { return p.done < 3; };
    const ScanReport report = ScanLine(session, request);
    EXPECT_TRUE(report.stopped);
    EXPECT_TRUE(report.found.empty());
    EXPECT_EQ(port.writes.size(), 3u);
    EXPECT_EQ(port.bitRate, 1250000);
}

TEST_F(LineScanTest, APortThatFailsEndsTheScanWithItsStatus)
{
    port.readFailure = Status::PortGone;
    const ScanReport report = ScanLine(session, ScanRequest{});
    EXPECT_EQ(report.status, Status::PortGone);
    EXPECT_EQ(port.writes.size(), 1u);
}

TEST_F(LineScanTest, FaultsOfTheLineAreNamedNotTakenForMissingServos)
{
    // 115200: ID 0 answers short, IDs 1..5 are missing. 625000: the port
    // refuses it. 1250000: no echo, so after three probes and an ID read the
    // rate is given up.
    port.Answer(Cat(LiveReadFrame(0, kStretchSub), B({0xA0, 0x01})));
    for (int id = 1; id <= 5; ++id)
        port.Answer(LiveReadFrame(id, kStretchSub));
    port.refusedRates = {625000};
    ScanRequest request;
    request.ids = {0, 1, 2, 3, 4, 5};
    const ScanReport report = ScanLine(session, request);
    EXPECT_EQ(report.status, Status::NoEcho);
    EXPECT_TRUE(report.found.empty());
    EXPECT_EQ(report.badProbes, (std::vector<BadProbe>{{0, 115200, Status::ShortAnswer}}));
    ASSERT_EQ(report.refusedRates.size(), 1u);
    EXPECT_EQ(report.refusedRates[0].bitRate, 625000);
    EXPECT_EQ(report.ratesWithoutEcho, std::vector<int>{1250000});
    ASSERT_EQ(port.writes.size(), 6u + 3u + 1u);
    EXPECT_EQ(port.writes.back(), IdReadFrame());  // nothing came back to it either
    EXPECT_EQ(port.bitRate, 115200);  // as before the scan
}

TEST_F(LineScanTest, AnAdapterThatDoesNotHearWhatItSendsEndsTheScanWithItsOwnStatus)
{
    // Nothing comes back to three probes of missing IDs; the ID read then
    // brings servo 3's answer without the echo.
    for (int i = 0; i < kNoEchoProbes; ++i)
        port.Silence();
    port.Answer(B({0xE3}));
    const ScanReport report = ScanLine(session, ScanRequest{});
    EXPECT_EQ(report.status, Status::AnswerWithoutEcho);
    EXPECT_TRUE(report.found.empty());
    ASSERT_EQ(port.writes.size(), kNoEchoProbes + 1u);
    EXPECT_EQ(port.writes.back(), IdReadFrame());
    EXPECT_EQ(port.bitRate, 115200);  // as before the scan
}

TEST_F(LineScanTest, AServoWhoseAnswerCameAfterItsProbeGaveUpIsAskedAgainAndFound)
{
    // ID 0's answer comes only after its probe gave up, just before the echo
    // of ID 1's probe: the rate's silent IDs are asked once more.
    port.Answer(LiveReadFrame(0, kStretchSub));
    port.Answer(Cat(B({0xA0, kStretchSub, 40}), LiveReadFrame(1, kStretchSub)));
    port.Answer(LiveReadReply(0, kStretchSub, 40));
    port.Answer(LiveReadFrame(1, kStretchSub));
    ScanRequest request;
    request.bitRates = {115200};
    request.ids = {0, 1};
    std::vector<std::size_t> done;
    request.progress = [&](const ScanProgress& p) {
        done.push_back(p.done);
        return true;
    };
    const ScanReport report = ScanLine(session, request);
    EXPECT_EQ(report.status, Status::Ok);
    EXPECT_EQ(report.found, (std::vector<FoundServo>{{0, 115200, 40, std::nullopt, std::nullopt}}));
    EXPECT_EQ(session.Line().LateAnswers(), 1u);
    EXPECT_EQ(port.writes.size(), 4u);
    EXPECT_EQ(done, (std::vector<std::size_t>{1, 2, 2, 2}));  // the second asking is not counted
}

TEST_F(LineScanTest, ARequestOutsideTheIdsOrWithoutRatesSendsNothing)
{
    ScanRequest noRates;
    noRates.bitRates.clear();
    ScanRequest beyondTheIds;
    beyondTheIds.ids = {3, 32};
    ScanRequest negativeId;
    negativeId.ids = {-1};
    ScanRequest repeatedId;
    repeatedId.ids = {5, 4, 5};
    ScanRequest noIds;
    noIds.ids.clear();
    for (const ScanRequest& request : {noRates, beyondTheIds, negativeId, repeatedId, noIds})
        EXPECT_EQ(ScanLine(session, request).status, Status::InvalidValue);
    EXPECT_TRUE(port.log.empty());
}

}  // namespace
}  // namespace torvane::session
