#pragma once
// TCommX: the serial port component. It opens "COMn" (resolved through the
// port-map directory and the real devices, see platform/PortDirectory.h),
// keeps the line settings as properties that take effect at once on an open
// port, writes through a queue served by a transmit worker thread (or, when
// nothing is queued, straight to the device) and reads with a time-out.
//
// Waiting: Read, and Write when 32 blocks are pending, sleep on one descriptor
// (received bytes, the workers' notifications, released blocks) and call the
// wait hook, if one is installed, to keep the program alive meanwhile (the
// window pumps its events there, see CommWaitHook.h). Without a hook they only
// block. Every wait delivers the workers' notifications (OnReceive, OnBreak,
// OnError may run inside Read and Write). FlushTransmit and ClosePort wait
// for the transmit worker without the hook, delivering notifications only.
//
// Threads: every member is called on the thread that created the component
// (the main thread); OnReceive/OnBreak/OnError run there too. The two workers
// are joined when the port closes, so no worker outlives an open port.
// Time-outs: Read waits at most TimeOutReceive ms (0 = return what waits);
// a write to the device gives up TimeOutTrans ms after it began (0 = no limit).
// Ownership: the component owns the device, the workers and the queued blocks;
// it shares the wait hook.
// Failures to open or configure raise ECommError; everything else reports
// through its result.
#include <QObject>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "comm/CommWaitHook.h"
#include "platform/CommApi.h"

namespace torvane::comm {

enum TCommParityBits : std::uint8_t { cpbNone, cpbOdd, cpbEven };
enum TCommStopBits : std::uint8_t { csb1, csb1p5, csb2 };
enum TCommFlowCtrls : std::uint8_t { cfcRtsCts, cfcDtrDsr, cfcXonXoff, cfcHalfHigh, cfcHalfLow, cfcNone };
enum TCommLanguage : std::uint8_t { clJapanese, clEnglish };

// Which failure an ECommError reports; selects its message.
enum class TCommErrorKind {
    AlreadyOpen,
    CannotOpen,
    TransmitWorker,
    ReceiveWorker,
    BitRate,
    DataBits,
    Parity,
    StopBits,
    FlowControl,
    TimeOut,
    XonChar,
    XoffChar,
    Buffer
};

// what() is exactly the message of the failure in the component's language;
// the device and the system's reason are kept apart for the caller.
class ECommError : public std::runtime_error {
public:
    ECommError(TCommErrorKind kind, TCommLanguage language, std::string devicePath = {}, int errorNumber = 0,
               std::string systemReason = {});
    TCommErrorKind Kind() const { return kind_; }
    const std::string& DevicePath() const { return devicePath_; }
    int ErrorNumber() const { return errorNumber_; }  // errno, 0 when none
    const std::string& SystemReason() const { return systemReason_; }  // e.g. "Permission denied"

    static std::string MessageOf(TCommErrorKind kind, TCommLanguage language);

private:
    TCommErrorKind kind_;
    std::string devicePath_;
    int errorNumber_;
    std::string systemReason_;
};

class TCustomCommX;
class TCommTransThread;
class TCommReceiveThread;
class CommNotifier;
class CommWaitSet;

using TCommReceiveEvent = std::function<void(TCustomCommX* Sender, int ReceiveSize)>;
using TCommBreakEvent = std::function<void(TCustomCommX* Sender)>;
using TCommErrEvent = std::function<void(TCustomCommX* Sender, int ErrorState)>;

// An event of the component (OnReceive, OnBreak, OnError): an optional
// handler, assigned, tested and called like the std::function it holds.
// Assigning tells the component: an open port's receive worker watches the
// line only while some event has a handler, so a port nobody listens to costs
// no wake-ups.
template <typename Handler>
class TCommEventSlot {
public:
    explicit TCommEventSlot(TCustomCommX& owner) : owner_(owner) {}
    TCommEventSlot(const TCommEventSlot&) = delete;
    TCommEventSlot& operator=(const TCommEventSlot&) = delete;

    TCommEventSlot& operator=(Handler handler);
    explicit operator bool() const { return static_cast<bool>(handler_); }
    template <typename... Args>
    void operator()(Args&&... args) const
    {
        handler_(std::forward<Args>(args)...);
    }

private:
    TCustomCommX& owner_;
    Handler handler_;
};

// Handle() of a closed port.
inline constexpr std::uint32_t kInvalidHandleValue = 0xFFFFFFFF;
// At most this many blocks wait for the transmit worker.
inline constexpr int kMaxPendingBuffers = 32;

class TCustomCommX : public QObject {
public:
    explicit TCustomCommX(QObject* owner = nullptr);
    TCustomCommX(std::shared_ptr<platform::CommApi> api, QObject* owner = nullptr);
    ~TCustomCommX() override;

    TCommEventSlot<TCommReceiveEvent> OnReceive{*this};
    TCommEventSlot<TCommBreakEvent> OnBreak{*this};
    TCommEventSlot<TCommErrEvent> OnError{*this};

    void OpenPort();
    void ClosePort();
    bool IsOpen() const;

    // True once every byte is handed to the device or queued for the transmit
    // worker (not yet on the wire); the bytes go out in order.
    virtual bool Write(const void* buffer, int count);
    // Bytes read (fewer after the time-out), or -1: closed port, null buffer,
    // failed read, or the port closed or purged during the wait.
    virtual int Read(void* buffer, int count);
    // As Read, but waits until `deadline` (steady clock) instead of
    // TimeOutReceive from now; a deadline already passed returns what waits.
    int ReadUntil(void* buffer, int count, std::chrono::steady_clock::time_point deadline);
    bool WriteString(const std::string& bytes);
    void FlushTransmit();
    void PurgeReceive();
    int InQueueCount();
    void SetRts(bool level);
    void SetDtr(bool level);

    int PortNo() const { return portNo_; }
    void SetPortNo(int value);
    int BitRate() const { return bitRate_; }
    void SetBitRate(int value);
    int CharSize() const { return charSize_; }
    void SetCharSize(int value);
    TCommParityBits ParityBit() const { return parityBit_; }
    void SetParityBit(TCommParityBits value);
    TCommStopBits StopBit() const { return stopBit_; }
    void SetStopBit(TCommStopBits value);
    TCommFlowCtrls FlowCtrl() const;
    void SetFlowCtrl(TCommFlowCtrls value);
    int TimeOutTrans() const { return timeOutTrans_; }
    void SetTimeOutTrans(int value);
    int TimeOutReceive() const { return timeOutReceive_; }
    void SetTimeOutReceive(int value);
    char XonChar() const { return xonChar_; }
    void SetXonChar(char value);
    char XoffChar() const { return xoffChar_; }
    void SetXoffChar(char value);
    int BufLenTrans() const { return bufLenTrans_; }
    void SetBufLenTrans(int value);
    int BufLenReceive() const { return bufLenReceive_; }
    void SetBufLenReceive(int value);
    TCommLanguage Language() const { return language_; }
    void SetLanguage(TCommLanguage value) { language_ = value; }
    // The device's file descriptor, or kInvalidHandleValue (0xFFFFFFFF) when closed.
    std::uint32_t Handle() const;

    // Where "COMn" links are looked up (default: platform::DefaultPortMapDirectory()).
    void SetPortMapDirectory(std::filesystem::path directory);
    const std::filesystem::path& PortMapDirectory() const { return portMapDirectory_; }
    // The device behind the current PortNo, empty when there is none.
    std::string DevicePath() const;
    // What Read and Write run while they wait; null: they only block.
    void SetWaitHook(std::shared_ptr<CommWaitHook> hook) { waitHook_ = std::move(hook); }

    // Used by the workers (any thread).
    platform::CommApi& Api() { return *api_; }
    std::mutex& WriteLock() { return writeLock_; }
    void ReleaseBlock(int length);
    // Main thread: hands new line errors of the device to OnError at once.
    void ReportLineErrors();

    static constexpr std::uint32_t WM_COMM_RECEIVE = 1280;
    static constexpr std::uint32_t WM_COMM_BREAK = 1281;
    static constexpr std::uint32_t WM_COMM_ERROR = 1282;

protected:
    void CommWndProc(std::uint32_t message, std::int32_t param);

private:
    friend class CommNotifier;
    template <typename>
    friend class TCommEventSlot;
    class HookSession;
    enum class ReleaseGoal { FreeBlock, NothingPending };

    void StartWorkers();
    void StopWorkers();
    bool AnyEventHandler() const { return OnReceive || OnBreak || OnError; }
    void EventHandlersChanged();
    void ApplyTimeouts();
    void ApplyBuffers();
    void ApplyFlowCtrl();
    void SetCommState(TCommErrorKind kind);
    [[noreturn]] void Raise(TCommErrorKind kind, int errorNumber = 0, std::string reason = {}) const;
    void UpdateCharDelay();
    // Sleeps once until a source of the wait set is ready or the deadline,
    // through the hook when a session is given.
    void SleepUntilReady(std::chrono::steady_clock::time_point deadline, HookSession* session);
    // The sources ready now; delivers the workers' notifications among them.
    std::uint32_t TakeReadySources();
    // True when the goal is reached; otherwise waits once and returns false.
    bool ReachedOrWaitForRelease(ReleaseGoal goal, HookSession* session);
    // Bytes the device took from this thread (0 when the worker must send them).
    int WriteNow(const std::uint8_t* bytes, int count);
    bool QueueBlock(const std::uint8_t* bytes, int count);
    std::string ReasonText(int errorNumber) const;

    std::shared_ptr<platform::CommApi> api_;
    std::unique_ptr<TCommTransThread> transWorker_;
    std::unique_ptr<TCommReceiveThread> receiveWorker_;
    std::shared_ptr<CommNotifier> notifier_;
    std::unique_ptr<CommWaitSet> waitSet_;
    std::shared_ptr<CommWaitHook> waitHook_;

    int portNo_ = 1;
    int bitRate_ = 9600;
    int charSize_ = 8;
    TCommParityBits parityBit_ = cpbNone;
    TCommStopBits stopBit_ = csb1;
    std::atomic<TCommFlowCtrls> flowCtrl_{cfcRtsCts};
    int timeOutTrans_ = 3000;
    int timeOutReceive_ = 3000;
    char xonChar_ = 17;
    char xoffChar_ = 19;
    int bufLenTrans_ = 2048;
    int bufLenReceive_ = 2048;
    TCommLanguage language_ = clJapanese;

    std::filesystem::path portMapDirectory_;
    std::string openDevicePath_;
    platform::DeviceControlBlock dcb_;

    std::mutex writeLock_;
    std::mutex countLock_;
    int pendingBytes_ = 0;
    int pendingBuffers_ = 0;
    int releaseWaiters_ = 0;  // waits that want to hear of released blocks
    // Changes on every open, close and input purge, so a waiting Read sees them.
    std::uint64_t readGeneration_ = 0;
    // Changes on every open and close, so a wait that ran handlers sees a new port.
    std::uint64_t openGeneration_ = 0;
};

template <typename Handler>
TCommEventSlot<Handler>& TCommEventSlot<Handler>::operator=(Handler handler)
{
    handler_ = std::move(handler);
    owner_.EventHandlersChanged();
    return *this;
}

class TCommX : public TCustomCommX {
public:
    using TCustomCommX::TCustomCommX;
};

}  // namespace torvane::comm
