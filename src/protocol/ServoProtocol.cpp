/*
 * Runs the servo's commands as exchanges over a borrowed port, one at a time. A command builds its
 * frame, and RunCommand hands it to Transact, which purges old input, sends, and waits for a reply
 * of one exact length; anything shorter leaves the reply empty and the command fails. Commands get
 * answers only at the servo's own line rate, which ProbeBitRate finds by trying the table.
 */
#include "protocol/ServoProtocol.h"

#include <array>
#include <thread>
#include <utility>

#include "protocol/RateTable.h"

namespace torvane::protocol {
namespace {

constexpr std::chrono::milliseconds kWritePause{500};

constexpr int kIdReplyLength = 5;
constexpr int kPositionReplyLength = 6;
constexpr int kShortReplyLength = 5;
constexpr int kBlockReplyLength = 62;
// Asked for first: a servo that sends this much is answering something else.
constexpr int kOverlongBlockReplyLength = 65;
constexpr std::size_t kBlockLength = 58;
constexpr std::size_t kBlockReplyHeader = 4;  // 2 echo bytes + 2 answer bytes

constexpr char kBlockSub = 0x00;
constexpr char kStretchSub = 0x01;
constexpr char kSpeedSub = 0x02;

char Byte(int value) { return static_cast<char>(value & 0xFF); }

int ReplyByte(const std::string& reply, std::size_t index)
{
    // Where char is signed, a byte of 0xC8 would read as -56 instead of 200 without the cast.
    return static_cast<unsigned char>(reply[index]);
}

// Clears the flag on every way out of a transaction.
class TransactionScope {
public:
    explicit TransactionScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~TransactionScope() { flag_ = false; }
    TransactionScope(const TransactionScope&) = delete;
    TransactionScope& operator=(const TransactionScope&) = delete;

private:
    bool& flag_;
};

}  // namespace

void SleepPause(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

ServoProtocol::ServoProtocol(ServoPort& port, ServoHost& host, Pause pause)
    : port_(port), host_(host), pause_(std::move(pause))
{
}

void ServoProtocol::Transact(std::string& frame, int expectedLength, std::string& reply)
{
    reply.clear();
    // Read may run the event loop, so a handler can call in here while a transaction waits. The
    // nested call gets an empty reply and leaves the port and the running exchange alone; a length
    // the buffer cannot hold is refused the same way.
    if (inTransaction_ || expectedLength < 1 || expectedLength > kReceiveBufferSize) {
        frame.clear();
        return;
    }
    TransactionScope scope(inTransaction_);
    host_.SetCaption(kTransactionCaption);
    std::this_thread::yield();
    // Late bytes of an earlier exchange would be counted into this reply, so they go before the
    // frame is sent.
    port_.PurgeReceive();
    port_.WriteString(frame);
    std::array<char, kReceiveBufferSize> buffer{};
    const int count = port_.Read(buffer.data(), expectedLength);
    // A partial count after a time-out and the -1 of a closed port both fail this test.
    if (count == expectedLength) {
        reply.assign(buffer.data(), static_cast<std::size_t>(count));
    }
    host_.SetCaption(kBaseTitle);
    frame = reply;
}

std::uint8_t ServoProtocol::ServoCommandByte(std::uint8_t base) const
{
    // Box item 1 stands for ID 0, so item 5 sets the bits of 4 in the base.
    return static_cast<std::uint8_t>((base | (host_.IdBoxIndex() - 1)) & 0xFF);
}

void ServoProtocol::ApplyBitRate(int rateIndex)
{
    if (IsValidRateIndex(rateIndex)) {
        port_.SetBitRate(kRateTable[static_cast<std::size_t>(rateIndex)].bitsPerSecond);
    }
}

int ServoProtocol::ProbeBitRate(std::string& reply)
{
    for (int rateIndex = 0; IsValidRateIndex(rateIndex); ++rateIndex) {
        ApplyBitRate(rateIndex);
        if (ReadServoId(reply)) {
            return rateIndex;
        }
    }
    // No rate got an answer, so the port returns to the selected rate instead of staying at the
    // last one tried, 1250000.
    ApplyBitRate(host_.RateBoxIndex());
    reply.clear();
    return -1;
}

bool ServoProtocol::RunCommand(std::string frame, int expectedLength, std::string& reply)
{
    // Transact overwrites the frame with the reply, which is why this method takes its own copy.
    Transact(frame, expectedLength, reply);
    return static_cast<int>(reply.size()) == expectedLength;
}

bool ServoProtocol::ReadServoId(std::string& reply)
{
    // The explicit length keeps the three zero bytes; without it the string would end after the
    // first byte.
    return RunCommand(std::string("\xE0\x00\x00\x00", 4), kIdReplyLength, reply);
}

bool ServoProtocol::WriteServoId(std::string& reply)
{
    const std::string frame{Byte(ServoCommandByte(kIdBase)), 0x01, 0x01, 0x01};
    if (!RunCommand(frame, kIdReplyLength, reply)) {
        return false;
    }
    pause_(kWritePause);
    return true;
}

// A target of 7500 goes out as 58 and 76 (58 * 128 + 76). On success the value is replaced by the
// one in the reply; on failure it keeps the target.
bool ServoProtocol::SendPosition(int& value)
{
    // Division truncates toward zero, so a negative target keeps its sign in both parts.
    const std::string frame{Byte(ServoCommandByte(kPositionBase)), Byte(value / 128), Byte(value % 128)};
    std::string reply;
    if (!RunCommand(frame, kPositionReplyLength, reply)) {
        return false;
    }
    value = ReplyByte(reply, 4) * 128 + ReplyByte(reply, 5);
    return true;
}

bool ServoProtocol::ReadStretch(int& value)
{
    std::string reply;
    if (!RunCommand({Byte(ServoCommandByte(kParameterReadBase)), kStretchSub}, kShortReplyLength, reply)) {
        return false;
    }
    value = ReplyByte(reply, 4);
    return true;
}

bool ServoProtocol::WriteStretch(std::uint8_t value)
{
    std::string reply;
    return RunCommand({Byte(ServoCommandByte(kParameterWriteBase)), kStretchSub, Byte(value)}, kShortReplyLength,
                      reply);
}

bool ServoProtocol::ReadSpeed(int& value)
{
    std::string reply;
    if (!RunCommand({Byte(ServoCommandByte(kParameterReadBase)), kSpeedSub}, kShortReplyLength, reply)) {
        return false;
    }
    value = ReplyByte(reply, 4);
    return true;
}

bool ServoProtocol::WriteSpeed(std::uint8_t value)
{
    std::string reply;
    return RunCommand({Byte(ServoCommandByte(kParameterWriteBase)), kSpeedSub, Byte(value)}, kShortReplyLength,
                      reply);
}

bool ServoProtocol::ReadParameterBlock(std::string& block)
{
    const std::string frame{Byte(ServoCommandByte(kParameterReadBase)), kBlockSub};
    // A normal 62-byte answer falls short of 65, so this read runs to the receive time-out and the
    // frame is sent again below.
    if (RunCommand(frame, kOverlongBlockReplyLength, block)) {
        return false;
    }
    if (!RunCommand(frame, kBlockReplyLength, block)) {
        return false;
    }
    block.erase(0, kBlockReplyHeader);
    return true;
}

bool ServoProtocol::WriteParameterBlock(std::string& block)
{
    if (block.size() != kBlockLength) {
        block.clear();
        return false;
    }
    const std::string frame = std::string{Byte(ServoCommandByte(kParameterWriteBase)), kBlockSub} + block;
    // The reply overwrites the block, whose bytes are already copied into the frame. After success
    // it holds the whole 62-byte reply, after a failure nothing.
    if (!RunCommand(frame, kBlockReplyLength, block)) {
        return false;
    }
    pause_(kWritePause);
    return true;
}

}  // namespace torvane::protocol
