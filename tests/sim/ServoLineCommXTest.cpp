// The virtual servo through the program's own serial component: it opens the
// COMn link like any port, gets answers at the servo's rate and only the echo
// at another, and a vanishing line ends its read instead of hanging it.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>

#include "TempFolder.h"
#include "comm/CommX.h"
#include "platform/PortDirectory.h"
#include "sim/ServoLine.h"

namespace torvane::sim {
namespace {

using namespace std::chrono_literals;

class ServoLineCommX : public ::testing::Test {
protected:
    void Start(int rateCode, bool noWireDelay = true)
    {
        LineOptions options;
        options.portMapDirectory = dir_.Path();
        options.noWireDelay = noWireDelay;
        options.servos[0].id = 2;
        options.servos[0].rateCode = rateCode;
        line_ = std::make_unique<ServoLine>(options);
        comm_.SetPortMapDirectory(dir_.Path());
        comm_.SetPortNo(*platform::PortNumberOfName(line_->PortName()));
        comm_.SetBitRate(115200);
        comm_.SetParityBit(comm::cpbEven);
        comm_.SetStopBit(comm::csb2);
        comm_.SetTimeOutReceive(1000);
        comm_.OpenPort();
    }
    void TearDown() override { comm_.ClosePort(); }

    // Purge, write, read: the host's transaction.
    std::string Transact(const std::string& frame, int expected, int& count)
    {
        comm_.PurgeReceive();
        comm_.WriteString(frame);
        std::string reply(256, '\0');
        count = comm_.Read(reply.data(), expected);
        reply.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
        return reply;
    }

    ::torvane::test::TempFolder dir_;
    std::unique_ptr<ServoLine> line_;
    comm::TCommX comm_;
};

TEST_F(ServoLineCommX, AnswersAtTheServosRateAndOnlyEchoesAtAnother)
{
    Start(1, false);  // 625000 bit/s, with wire time
    const std::string idRead("\xE0\x00\x00\x00", 4);
    int count = 0;
    EXPECT_EQ(Transact(idRead, 5, count), idRead) << "115200: echo only";
    EXPECT_EQ(count, 4);

    comm_.SetBitRate(625000);
    EXPECT_EQ(Transact(idRead, 5, count), idRead + "\xE2");
    const std::string blockRead("\xA2\x00", 2);
    const std::string block = Transact(blockRead, 62, count);
    ASSERT_EQ(count, 62);
    EXPECT_EQ(block.substr(0, 4), std::string("\xA2\x00\xA2\x00", 4));
    EXPECT_EQ(static_cast<int>(block[4 + kVersionAt]) * 16 + block[5 + kVersionAt], 18);
}

TEST_F(ServoLineCommX, UnplugEndsTheReadWithoutHanging)
{
    Start(10);
    line_->SetFault(Fault::Unplug);
    const auto before = std::chrono::steady_clock::now();
    int count = 0;
    Transact(std::string("\xE0\x00\x00\x00", 4), 5, count);
    EXPECT_NE(count, 5);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    EXPECT_FALSE(line_->IsPlugged());
}

}  // namespace
}  // namespace torvane::sim

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
