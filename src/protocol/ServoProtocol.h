#pragma once
// The servo command layer: builds every command frame, runs it as one
// transaction on the half-duplex line (send, take back the echo together with
// the answer, count what came) and finds the bit rate a servo answers at.
//
// Every reply begins with the echo of its frame and is either exactly as long
// as its command expects or empty. Operations report success as a Boolean (the
// probe as a rate index or -1) and raise nothing of their own; only a bit rate
// the port refuses escapes, as the port's own error.
//
// Thread rules: one thread (the window's). The port's Read may run that
// thread's event loop while it waits; a Transact requested from there is
// refused at once, so the line never carries two transactions.
// Time-outs: each transaction waits at most the port's receive time-out; there
// is one attempt. A block read always waits out one time-out (the servo's block
// answer is shorter than the first read asks for). The ID write and the block
// write pause 500 ms after success, through the injected pause (real by default).
// Ownership: the port and the host are borrowed and must outlive this object.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "protocol/ServoHost.h"
#include "protocol/ServoPort.h"

namespace torvane::protocol {

inline constexpr char kBaseTitle[] = "Torvane for Vesk3.0 V1.5.1";
inline constexpr char kTransactionCaption[] = "Torvane for Vesk3.0 V1.5.1 [com]";

// Command bases: the top three bits of a command byte; the low five carry the ID.
inline constexpr std::uint8_t kPositionBase = 0x80;
inline constexpr std::uint8_t kParameterReadBase = 0xA0;
inline constexpr std::uint8_t kParameterWriteBase = 0xC0;
inline constexpr std::uint8_t kIdBase = 0xE0;

inline constexpr int kReceiveBufferSize = 256;

using Pause = std::function<void(std::chrono::milliseconds)>;

// Blocks the calling thread for the given time.
void SleepPause(std::chrono::milliseconds duration);

class ServoProtocol {
public:
    ServoProtocol(ServoPort& port, ServoHost& host, Pause pause = SleepPause);

    // Sends `frame` and waits for `expectedLength` (1..256) reply bytes. On
    // return `reply` holds exactly that many bytes, or is empty, and `frame`
    // holds the same as `reply`. Refused at once (nothing sent or purged, both
    // empty) while another transaction waits or for a length outside 1..256.
    void Transact(std::string& frame, int expectedLength, std::string& reply);

    // True while a transaction waits for its answer.
    bool InTransaction() const { return inTransaction_; }

    // Low 8 bits of (base | (ID box index - 1)); "what number" gives 0xFF.
    std::uint8_t ServoCommandByte(std::uint8_t base) const;

    // Puts the port at the rate of `rateIndex`; an index outside 0..2 changes nothing.
    void ApplyBitRate(int rateIndex);

    // Tries ReadServoId at each rate in table order; returns the first rate
    // index that answers (port left there, `reply` the 5-byte ID reply), or -1
    // with the port at the rate box's rate and `reply` empty.
    int ProbeBitRate(std::string& reply);

    bool ReadServoId(std::string& reply);
    bool WriteServoId(std::string& reply);

    // `value` in: target 0..16383 (0 asks the servo to go free); out, on
    // success: the servo's current position.
    bool SendPosition(int& value);

    bool ReadStretch(int& value);
    bool WriteStretch(std::uint8_t value);
    bool ReadSpeed(int& value);
    bool WriteSpeed(std::uint8_t value);

    // On success `block` holds the 58-byte parameter block; after a 65-byte
    // first answer (refused) it holds those 65 bytes; otherwise it is empty.
    bool ReadParameterBlock(std::string& block);

    // `block` in: the 58-byte parameter block; out: the 62-byte reply or empty.
    // A block of any other length is refused without sending.
    bool WriteParameterBlock(std::string& block);

private:
    bool RunCommand(std::string frame, int expectedLength, std::string& reply);

    ServoPort& port_;
    ServoHost& host_;
    Pause pause_;
    bool inTransaction_ = false;
};

}  // namespace torvane::protocol
