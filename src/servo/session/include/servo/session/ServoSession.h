#pragma once
// The servo workflows that the window, the command line and the Python
// module share, over one line (a port with its rules).
//
// Every operation addresses a servo by ID and bit rate, puts the line at that
// rate first, and holds the line for all its exchanges, so no other caller's
// exchange comes between its read and its write. Its result says what
// happened and carries what a caller shows, including what earlier steps
// learnt when a later one failed: a detection whose probe found the servo
// tells its rate and ID even when the block read then fails; a reading keeps
// the block and the live values that came before a failing step.
//
// Block writes are read-modify-write: the block is read afresh, only the
// positions the operation owns change, and nothing is written unless the
// block's four check words pass the guard (program, rate write and offset
// alike). A refusal is reported to the line's listener as well.
//
// An operation tells what each step learnt as soon as it learnt it, to the
// StepListener it is given, so a window can show every value at its step
// rather than when the whole operation returns.
//
// Threads: as the Transactor's (Transactor.h): an operation asked for from
// inside another on the same thread (the window's event loop during a read)
// is refused with Busy and sends nothing; other threads wait their turn.
// Time-outs: the line's rules (WaitRules.h); the ID and block writes pause
// 500 ms after success (Commands.h).
// Ownership: borrows the port; owns the Transactor over it.
#include <functional>
#include <optional>

#include "servo/Commands.h"
#include "servo/Offset.h"
#include "servo/ParameterBlock.h"
#include "servo/ParameterTable.h"
#include "servo/Port.h"
#include "servo/Status.h"
#include "servo/Transactor.h"
#include "servo/WaitRules.h"

namespace torvane::session {

struct ServoAddress {
    int id;  // 0..31, or -1 for the window's "what number" (command byte 0xFF)
    int bitRate;  // the line's rate for this operation
};

struct LiveValues {
    std::optional<int> position;  // from the free request, which lets the shaft go
    std::optional<int> stretch;
    std::optional<int> speed;
};

enum class ReadOutcome { Failed, Read, ReadSlave };

struct ServoReading {
    ReadOutcome outcome = ReadOutcome::Failed;
    servo::Status status = servo::Status::Ok;  // the failing step's, when Failed
    int systemError = 0;
    std::optional<servo::ParameterBlock> block;
    LiveValues live;  // left unread for a slave
};

struct Detection {
    std::optional<servo::ProbeAnswer> probe;  // set once a rate answered
    ServoReading reading;  // Failed with the probe's status when none did
};

// What the steps of an operation learnt, told as each step ends, on the
// operation's thread while it holds the line: a listener must not start
// another operation (it would be refused as busy). Every member may be empty.
// The operation's result still carries all of it.
struct StepListener {
    std::function<void(const servo::ProbeAnswer&)> servoFound;  // the probe: the rate and ID that answered
    std::function<void(const servo::ParameterBlock&)> blockRead;  // before any live value is read
    std::function<void(const LiveValues&)> liveRead;  // after each live read: the values so far
    std::function<void(int offset)> offsetStepped;  // before the stepped block is written
};

enum class WriteOutcome { Done, ReadFailed, NotWritable, WriteFailed, InvalidValue };

// What a block write does once the new block is made from the one read.
enum class WriteMode {
    Always,  // write it (the window's buttons)
    WhenChanged,  // write it only when it differs from the block read
    DryRun,  // write nothing: read, check the guard and make the block only
};

struct BlockWrite {
    WriteOutcome outcome = WriteOutcome::Done;
    servo::Status status = servo::Status::Ok;  // the failing step's
    int systemError = 0;
    // Offset operations: the offset to hold as current afterwards; empty
    // when it stays as it was.
    std::optional<int> offset;
    std::optional<servo::ParameterBlock> before;  // the block as read, once a read succeeded
    std::optional<servo::ParameterBlock> after;  // the block made from it, once the guard passed
    bool written = false;  // the servo took `after`
};

class ServoSession {
public:
    ServoSession(servo::Port& port, servo::LineRules rules, servo::Pause pause = servo::SleepPause);
    ServoSession(const ServoSession&) = delete;
    ServoSession& operator=(const ServoSession&) = delete;

    servo::Transactor& Line() { return line_; }
    const servo::Transactor& Line() const { return line_; }

    // The ID read at 115200, 625000, 1250000 bit/s in turn; the line stays at
    // the rate that answered, else goes to `fallbackBitRate`.
    servo::Result<servo::ProbeAnswer> Probe(int fallbackBitRate);
    // Probe, then ReadAll at the rate and ID found.
    Detection Detect(int fallbackBitRate, const StepListener& steps = {});

    servo::Result<servo::ParameterBlock> ReadBlock(ServoAddress servo);
    // The block, then (unless the servo is a slave) the free request's
    // position, the live stretch and the live speed.
    ServoReading ReadAll(ServoAddress servo, const StepListener& steps = {});

    // Writes the set values into the servo's block; values outside their
    // range, or of read-only rows, are refused before anything is sent
    // (CheckWritable tells which).
    BlockWrite Program(ServoAddress servo, const servo::ParameterValues& values, WriteMode mode = WriteMode::Always);
    // Writes the rate code of `newBitRate` (a rate of the rate table). The
    // servo answers at its new rate from then on; the line stays at the old.
    BlockWrite WriteRate(ServoAddress servo, int newBitRate);
    // One step from `currentOffset` (the window's current offset, not the
    // servo's): `offset` is the stepped value once the write was tried.
    BlockWrite StepOffset(ServoAddress servo, int currentOffset, servo::OffsetStep step,
                          const StepListener& steps = {});
    // A typed offset, brought into 190..250: `offset` is it once written
    // (or, with WhenChanged, once the servo was found to hold it already).
    BlockWrite WriteOffset(ServoAddress servo, int typedOffset, WriteMode mode = WriteMode::Always);

    // The ID write (every servo on the line takes it). WrongAnswer unless the
    // servo's answer equals the echo of the command byte; the value is the ID
    // the answer carries.
    servo::Result<int> WriteId(int bitRate, int newId);

    // Target 0..16383; the value is the position the servo reports.
    servo::Result<int> Move(ServoAddress servo, int target);
    servo::Result<int> Free(ServoAddress servo);
    // The free request at the line's present rate; Busy at once, without
    // waiting, whenever the line is taken (a follow tick is simply skipped).
    servo::Result<int> FollowTick(int id);

    servo::Result<int> ReadStretch(ServoAddress servo);
    servo::Result<int> ReadSpeed(ServoAddress servo);
    // Live values 0..127.
    servo::Status WriteStretch(ServoAddress servo, int value);
    servo::Status WriteSpeed(ServoAddress servo, int value);

private:
    template <class Change>
    BlockWrite ModifyBlock(ServoAddress servo, const char* operation, WriteMode mode, Change change);
    ServoReading ReadAllHeld(ServoAddress servo, const StepListener& steps);

    servo::Transactor line_;
};

}  // namespace torvane::session
