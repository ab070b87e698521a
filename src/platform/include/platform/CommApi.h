#pragma once
// CommApi: the few serial-port calls the serial component needs, shaped after
// the component's own vocabulary (device-control block, purge flags, event
// mask, escape functions), so the values it programs can be checked.
//
// One CommApi object stands for at most one open device at a time.
// Threads: Open/Close and the setters run on the component's thread;
// Read/Write/WaitCommEvent/ClearCommError/EscapeCommFunction/PurgeComm may be
// called from the workers while the device is open. Close must only run after
// the workers have stopped. CancelWait may be called from any thread.
// Results: calls that can fail return 0 or the errno of the failure.
// Waits: WaitCommEvent until an event or a cancel; WaitWritable at most its
// time-out; DrainOutput until the line has sent what was written (bounded by
// the bytes queued and the bit rate). The component's own waits watch
// ReadableDescriptor instead of calling into the device.
#include <cstddef>
#include <cstdint>
#include <string>

namespace torvane::platform {

// Flag word of the device-control block (bit field layout kept as is).
inline constexpr std::uint32_t kDcbBinary = 0x0001;
inline constexpr std::uint32_t kDcbParity = 0x0002;
inline constexpr std::uint32_t kDcbOutxCtsFlow = 0x0004;
inline constexpr std::uint32_t kDcbOutxDsrFlow = 0x0008;
inline constexpr std::uint32_t kDcbDtrControlEnable = 0x0010;
inline constexpr std::uint32_t kDcbDtrControlHandshake = 0x0020;
inline constexpr std::uint32_t kDcbDtrControlMask = 0x0030;
inline constexpr std::uint32_t kDcbOutX = 0x0100;
inline constexpr std::uint32_t kDcbInX = 0x0200;
inline constexpr std::uint32_t kDcbRtsControlEnable = 0x1000;
inline constexpr std::uint32_t kDcbRtsControlHandshake = 0x2000;
inline constexpr std::uint32_t kDcbRtsControlMask = 0x3000;

// Parity and stop-bit codes of the device-control block.
inline constexpr std::uint8_t kNoParity = 0, kOddParity = 1, kEvenParity = 2;
inline constexpr std::uint8_t kOneStopBit = 0, kOne5StopBits = 1, kTwoStopBits = 2;

struct DeviceControlBlock {
    std::uint32_t DCBlength = 28;
    std::uint32_t BaudRate = 0;
    std::uint32_t Flags = 0;
    std::uint16_t XonLim = 0;
    std::uint16_t XoffLim = 0;
    std::uint8_t ByteSize = 8;
    std::uint8_t Parity = kNoParity;
    std::uint8_t StopBits = kOneStopBit;
    char XonChar = 17;
    char XoffChar = 19;
    bool operator==(const DeviceControlBlock&) const = default;
};

struct CommTimeouts {
    std::uint32_t ReadIntervalTimeout = 0;
    std::uint32_t ReadTotalTimeoutMultiplier = 0;
    std::uint32_t ReadTotalTimeoutConstant = 0;
    std::uint32_t WriteTotalTimeoutMultiplier = 0;
    std::uint32_t WriteTotalTimeoutConstant = 0;
    bool operator==(const CommTimeouts&) const = default;
};

// Purge flags.
inline constexpr std::uint32_t kPurgeTxAbort = 0x1, kPurgeRxAbort = 0x2;
inline constexpr std::uint32_t kPurgeTxClear = 0x4, kPurgeRxClear = 0x8;

// Event mask bits.
inline constexpr std::uint32_t kEvRxChar = 0x0001, kEvBreak = 0x0040, kEvErr = 0x0080;

// Line error bits.
inline constexpr std::uint32_t kCeRxOver = 0x0001, kCeOverrun = 0x0002;
inline constexpr std::uint32_t kCeRxParity = 0x0004, kCeFrame = 0x0008, kCeBreak = 0x0010;
inline constexpr std::uint32_t kCeReported = kCeOverrun | kCeRxParity | kCeFrame;

// Escape functions.
inline constexpr std::uint32_t kSetRts = 3, kClrRts = 4, kSetDtr = 5, kClrDtr = 6;
inline constexpr std::uint32_t kSetBreak = 8, kClrBreak = 9;

struct CommStatus {
    std::uint32_t cbInQue = 0;  // bytes waiting to be read
    std::uint32_t cbOutQue = 0;  // bytes waiting to go out
};

// Outcome of a bounded wait on the device.
enum class WaitResult { Ready, TimedOut, Failed };

class CommApi {
public:
    virtual ~CommApi() = default;

    // Opens the device exclusively; 0 or errno (EBUSY when another program holds it).
    virtual int Open(const std::string& devicePath) = 0;
    // Puts the device's original line settings back and closes it.
    virtual void Close() = 0;
    // The file descriptor, or -1 when closed.
    virtual int Handle() const = 0;

    virtual int SetupComm(std::int32_t inQueue, std::int32_t outQueue) = 0;
    virtual int PurgeComm(std::uint32_t flags) = 0;
    virtual int GetCommState(DeviceControlBlock& dcb) = 0;
    virtual int SetCommState(const DeviceControlBlock& dcb) = 0;
    virtual int GetCommTimeouts(CommTimeouts& timeouts) = 0;
    virtual int SetCommTimeouts(const CommTimeouts& timeouts) = 0;
    virtual int SetCommMask(std::uint32_t mask) = 0;
    virtual int EscapeCommFunction(std::uint32_t function) = 0;

    // Blocks until an event of the mask happens or CancelWait is called.
    // Returns the events seen; 0 when cancelled or when the wait itself failed.
    // A device that hung up reports nothing more: only a cancel ends the wait.
    virtual std::uint32_t WaitCommEvent() = 0;
    // Wakes a WaitCommEvent now or the next one to come (sticky until it ran).
    virtual void CancelWait() = 0;

    // Line error bits collected since the last call (clears them) and queue counts.
    virtual std::uint32_t ClearCommError(CommStatus* status) = 0;

    // Non-blocking transfer: bytes moved, or -1 with the errno in *error
    // (EAGAIN when nothing can move now).
    virtual long Read(void* buffer, std::size_t count, int* error) = 0;
    virtual long Write(const void* buffer, std::size_t count, int* error) = 0;

    // A descriptor that polls readable while received bytes wait and reports a
    // hang-up of the device (the device itself on a tty); -1 when closed.
    virtual int ReadableDescriptor() const = 0;
    // Waits at most timeoutMs for the device to take more bytes.
    virtual WaitResult WaitWritable(int timeoutMs) = 0;
    // Returns once every byte written has left the device, so a line driver
    // may be switched (0, or the errno of the failure).
    virtual int DrainOutput() = 0;
};

}  // namespace torvane::platform
