/*
 * Implements the port component: opening, line settings, reading, writing and closing. OpenPort
 * resolves the number to a device, applies the stored settings and starts the two workers;
 * ClosePort undoes this. Write sends directly when nothing is pending and queues the rest for the
 * transmit worker, whose releases lower the counters under countLock_. Read, Write and the flush
 * sleep on one wait set and deliver worker notifications as they wake, so event handlers can run
 * inside them and close or reopen the port. The two generation counters let an interrupted call
 * notice that.
 */
#include "comm/CommX.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <system_error>

#include "CommNotifier.h"
#include "CommReceiveThread.h"
#include "CommTransThread.h"
#include "CommWaitSet.h"
#include "platform/PortDirectory.h"
#include "platform/PosixCommApi.h"

namespace torvane::comm {

namespace {

using namespace platform;

using Clock = std::chrono::steady_clock;

constexpr int kHighestPortNo = 99999999;  // "COM" and eight digits
constexpr auto kNoDeadline = Clock::time_point::max();

// Picks the control flags for a flow mode. cfcHalfHigh leaves RTS control off because the transmit
// worker raises the line for a burst. cfcHalfLow shares the flags of cfcNone, with RTS on, because
// its bursts clear the line instead.
std::uint32_t FlowFlags(TCommFlowCtrls mode)
{
    switch (mode) {
    case cfcRtsCts:
        return kDcbBinary | kDcbParity | kDcbOutxCtsFlow | kDcbDtrControlEnable | kDcbRtsControlHandshake;
    case cfcDtrDsr:
        return kDcbBinary | kDcbParity | kDcbOutxDsrFlow | kDcbDtrControlHandshake | kDcbRtsControlEnable;
    case cfcXonXoff:
        return kDcbBinary | kDcbParity | kDcbDtrControlEnable | kDcbRtsControlEnable | kDcbOutX | kDcbInX;
    case cfcHalfHigh:
        return kDcbBinary | kDcbParity | kDcbDtrControlEnable;
    case cfcHalfLow:
    case cfcNone:
        break;
    }
    return kDcbBinary | kDcbParity | kDcbDtrControlEnable | kDcbRtsControlEnable;
}

}  // namespace

// The wait hook as one Read or Write holds it: installed or swapped meanwhile,
// the same hook hears that the wait is over.
class TCustomCommX::HookSession {
public:
    explicit HookSession(std::shared_ptr<CommWaitHook> hook) : hook_(std::move(hook)) {}
    ~HookSession()
    {
        if (used_)
            hook_->WaitOver();
    }
    HookSession(const HookSession&) = delete;
    HookSession& operator=(const HookSession&) = delete;

    // The hook for one wait, or null; a session that handed it out reports its end.
    CommWaitHook* Use()
    {
        // Stays false for a null hook, which is what lets the destructor call through the pointer
        // without a test.
        used_ = used_ || hook_;
        return hook_.get();
    }

private:
    std::shared_ptr<CommWaitHook> hook_;
    bool used_ = false;
};

// ---- ECommError --------------------------------------------------------------

std::string ECommError::MessageOf(TCommErrorKind kind, TCommLanguage language)
{
    struct Texts {
        const char* japanese;
        const char* english;
    };
    // Indexed by the numeric value of the error kind, so the rows must stay in the order of its
    // enumerators.
    static constexpr Texts texts[] = {
            {"ポートは、すでにオープンされています", "Port is already open."},
            {"ポートをオープンできませんでした", "Can not open port."},
            {"送信用スレッドを生成できませんでした", "Can not generate transfering thread."},
            {"受信用スレッドを生成できませんでした", "Can not generate receiving thread."},
            {"通信速度の設定でエラーが発生しました", "Bitrate configuration error."},
            {"通信ビット数の設定でエラーが発生しました", "Data bit configuration error."},
            {"通信パリティチェックの設定でエラーが発生しました", "Parity configuration error."},
            {"通信ストップビット数の設定でエラーが発生しました", "Stop bit configuration error."},
            {"通信フロー制御の設定で失敗しました", "Flow control configuration error."},
            {"通信タイムアウト時間の設定で失敗しました", "Timeout configuration error."},
            {"Xon文字の設定でエラーが発生しました", "Xon charactor configuration error."},
            {"Xoff文字の設定でエラーが発生しました", "Xoff charactor configuration error."},
            {"通信用ポートのバッファを準備できませんでした", "Comport buffer can not be ready."},
    };
    const Texts& t = texts[static_cast<int>(kind)];
    return language == clEnglish ? t.english : t.japanese;
}

ECommError::ECommError(TCommErrorKind kind, TCommLanguage language, std::string devicePath, int errorNumber,
                       std::string systemReason)
    : std::runtime_error(MessageOf(kind, language)),
      kind_(kind),
      devicePath_(std::move(devicePath)),
      errorNumber_(errorNumber),
      systemReason_(std::move(systemReason))
{}

// ---- construction ------------------------------------------------------------

TCustomCommX::TCustomCommX(QObject* owner) : TCustomCommX(std::make_shared<PosixCommApi>(), owner) {}

TCustomCommX::TCustomCommX(std::shared_ptr<CommApi> api, QObject* owner)
    : QObject(owner), api_(std::move(api)), portMapDirectory_(DefaultPortMapDirectory())
{}

TCustomCommX::~TCustomCommX()
{
    // Handlers must not see a component that is half gone, nor outlive their owners.
    OnReceive = nullptr;
    OnBreak = nullptr;
    OnError = nullptr;
    // The flush inside still delivers pending notifications; with the handlers emptied above they
    // reach nobody.
    ClosePort();
}

bool TCustomCommX::IsOpen() const { return api_->Handle() >= 0; }

std::uint32_t TCustomCommX::Handle() const
{
    return IsOpen() ? static_cast<std::uint32_t>(api_->Handle()) : kInvalidHandleValue;
}

TCommFlowCtrls TCustomCommX::FlowCtrl() const { return flowCtrl_; }

void TCustomCommX::SetPortMapDirectory(std::filesystem::path directory) { portMapDirectory_ = std::move(directory); }

std::string TCustomCommX::DevicePath() const
{
    // While open, the path found at opening counts: SetPortNo stores the new number before the old
    // port is closed.
    if (IsOpen())
        return openDevicePath_;
    return ResolvePortDevice(portNo_, portMapDirectory_).value_or(std::string());
}

std::string TCustomCommX::ReasonText(int errorNumber) const
{
    return errorNumber ? std::strerror(errorNumber) : std::string();
}

// Does not return. A reason passed in wins over the system's text for the error number.
void TCustomCommX::Raise(TCommErrorKind kind, int errorNumber, std::string reason) const
{
    if (reason.empty())
        reason = ReasonText(errorNumber);
    throw ECommError(kind, language_, IsOpen() ? openDevicePath_ : DevicePath(), errorNumber, std::move(reason));
}

// ---- open and close ------------------------------------------------------------

void TCustomCommX::OpenPort()
{
    if (IsOpen())
        Raise(TCommErrorKind::AlreadyOpen);
    if (portNo_ < 1 || portNo_ > kHighestPortNo)
        Raise(TCommErrorKind::CannotOpen, EINVAL,
              "COM" + std::to_string(portNo_) + " is not a port number (1 to 99999999)");
    const auto device = ResolvePortDevice(portNo_, portMapDirectory_);
    // Looked up just when no device was found, so a faulty link is reported by its own reason
    // before the general "no device" text.
    if (const std::string problem = device ? std::string() : PortMapLinkProblem(portNo_, portMapDirectory_);
        !problem.empty())
        Raise(TCommErrorKind::CannotOpen, ENOTTY, problem);
    if (!device)
        Raise(TCommErrorKind::CannotOpen, ENOENT,
              "no device is named COM" + std::to_string(portNo_) + " (looked in " + portMapDirectory_.string() +
                      " and among the serial devices)");
    // The set outlives a close and serves the next opening; it is made anew if there is none or
    // its creation had failed.
    if (!waitSet_ || waitSet_->Error() != 0)
        waitSet_ = std::make_unique<CommWaitSet>();
    if (const int error = waitSet_->Error(); error != 0)
        Raise(TCommErrorKind::CannotOpen, error, "cannot make the port's wait descriptors: " + ReasonText(error));
    // Thrown directly because the port is not open yet: Raise would resolve the path again instead
    // of naming the device just tried.
    if (const int error = api_->Open(*device); error != 0)
        throw ECommError(TCommErrorKind::CannotOpen, language_, *device, error, ReasonText(error));
    openDevicePath_ = *device;
    // Both counters move on opening and on closing, so a call still running from before can tell
    // that its port is gone.
    ++openGeneration_;
    ++readGeneration_;
    // IsOpen() holds from here on, so the setters below reach the device instead of just storing
    // their value. A failure in any step must close the port again.
    try {
        {
            std::lock_guard lock(countLock_);
            pendingBytes_ = 0;
            pendingBuffers_ = 0;
        }
        ApplyBuffers();
        api_->PurgeComm(kPurgeTxAbort | kPurgeTxClear);
        api_->PurgeComm(kPurgeRxAbort | kPurgeRxClear);
        // The block starts from the device's own state. The setters then change their fields and
        // send the whole of it, so a refusal is reported under the setting that caused it.
        api_->GetCommState(dcb_);
        dcb_.DCBlength = 28;
        SetBitRate(bitRate_);
        SetCharSize(charSize_);
        SetParityBit(parityBit_);
        SetStopBit(stopBit_);
        SetFlowCtrl(flowCtrl_);
        ApplyTimeouts();
        SetXonChar(xonChar_);
        SetXoffChar(xoffChar_);
        api_->SetCommMask(kEvRxChar | kEvBreak | kEvErr);
        // Comes last, so the workers meet a configured device with its event mask in place.
        StartWorkers();
    } catch (...) {
        // Copes with a half-finished opening: without a transmit worker the flush just purges, and
        // StopWorkers skips what was not made.
        ClosePort();
        throw;
    }
}

void TCustomCommX::StartWorkers()
{
    int notifierError = 0;
    // Made before the workers because both share it, and watched so that their messages wake a
    // sleeping Read or Write.
    notifier_ = CommNotifier::Create(*this, notifierError);
    if (!notifier_)
        Raise(TCommErrorKind::TransmitWorker, notifierError);
    waitSet_->WatchNotifications(notifier_->ReadyFd());
    try {
        transWorker_ = std::make_unique<TCommTransThread>(*this, notifier_);
        UpdateCharDelay();
        transWorker_->SetWriteTimeout(timeOutTrans_);
        transWorker_->Start();
    } catch (const std::system_error& error) {
        // Dropped before the throw, so that the ClosePort in OpenPort's handler finds no worker
        // and takes the branches meant for that.
        transWorker_.reset();
        Raise(TCommErrorKind::TransmitWorker, error.code().value());
    } catch (const std::exception&) {
        transWorker_.reset();
        Raise(TCommErrorKind::TransmitWorker);
    }
    try {
        receiveWorker_ = std::make_unique<TCommReceiveThread>(*this, notifier_);
        // Set before the thread starts, so its first look at the flag already matches the handlers
        // installed.
        receiveWorker_->SetListening(AnyEventHandler());
        receiveWorker_->Start();
    } catch (const std::system_error& error) {
        receiveWorker_.reset();
        Raise(TCommErrorKind::ReceiveWorker, error.code().value());
    } catch (const std::exception&) {
        receiveWorker_.reset();
        Raise(TCommErrorKind::ReceiveWorker);
    }
}

void TCustomCommX::EventHandlersChanged()
{
    // With no worker there is nothing to tell; StartWorkers asks for the handlers itself.
    if (receiveWorker_)
        receiveWorker_->SetListening(AnyEventHandler());
}

void TCustomCommX::StopWorkers()
{
    if (notifier_) {
        // Comes before the two Stop calls, which join: a worker held inside Send has to get out
        // first.
        notifier_->Cancel();
        // Must happen while the notifier still exists, since its descriptor is needed to take it
        // out of the set.
        waitSet_->Unwatch(notifier_->ReadyFd());
    }
    if (transWorker_)
        transWorker_->Stop();
    if (receiveWorker_)
        receiveWorker_->Stop();
    transWorker_.reset();
    receiveWorker_.reset();
    notifier_.reset();
}

void TCustomCommX::ClosePort()
{
    // A handler run while the output drains may close the port, or close and
    // reopen it: whatever is open when it returns is closed in turn.
    while (IsOpen()) {
        const std::uint64_t generation = openGeneration_;
        SetDtr(false);
        SetRts(false);
        FlushTransmit();
        // Suppose the generation was 5. A handler that closes and reopens makes it 7, so the loop
        // starts over with the new port; if it just closed, 6 is seen and the loop ends at
        // IsOpen().
        if (generation != openGeneration_)
            continue;
        PurgeReceive();
        StopWorkers();
        // Done before Close, while the number still belongs to this device.
        waitSet_->Unwatch(api_->ReadableDescriptor());
        api_->Close();
        openDevicePath_.clear();
        ++openGeneration_;
        ++readGeneration_;
    }
}

// ---- line settings -------------------------------------------------------------

void TCustomCommX::SetCommState(TCommErrorKind kind)
{
    if (const int error = api_->SetCommState(dcb_); error != 0)
        Raise(kind, error);
}

void TCustomCommX::SetPortNo(int value)
{
    portNo_ = value;
    if (!IsOpen())
        return;
    // If opening the new port throws, the component stays closed and keeps the new number.
    ClosePort();
    OpenPort();
}

// Like the other line setters, stores the value first and stops there while the port is closed;
// OpenPort later calls the same setter to apply it. The stored value stays even when the device
// refuses it and this throws.
void TCustomCommX::SetBitRate(int value)
{
    bitRate_ = value;
    if (!IsOpen())
        return;
    // A negative rate becomes 0 here instead of wrapping to a huge unsigned number.
    dcb_.BaudRate = static_cast<std::uint32_t>(std::max(value, 0));
    SetCommState(TCommErrorKind::BitRate);
    UpdateCharDelay();
}

// Gives the worker the time of one character, taken as ten bits, in whole milliseconds. 9600 gives
// 1000 / 960 + 1 = 2 ms and 300 gives 1000 / 30 + 1 = 34 ms; at 115200 the division yields 0 and
// the added 1 keeps a pause.
void TCustomCommX::UpdateCharDelay()
{
    // Rates below 10 bit/s never get here through the device; the guard keeps the division sound.
    if (transWorker_)
        transWorker_->SetCharDelay(1000 / std::max(bitRate_ / 10, 1) + 1);
}

void TCustomCommX::SetCharSize(int value)
{
    charSize_ = value;
    if (!IsOpen())
        return;
    dcb_.ByteSize = static_cast<std::uint8_t>(value);
    SetCommState(TCommErrorKind::DataBits);
}

void TCustomCommX::SetParityBit(TCommParityBits value)
{
    // The enum value is the index, so this order and the enumerators' order must change together.
    // The same holds for the stop bit table.
    static constexpr std::uint8_t codes[] = {kNoParity, kOddParity, kEvenParity};
    parityBit_ = value;
    if (!IsOpen())
        return;
    dcb_.Parity = codes[value];
    SetCommState(TCommErrorKind::Parity);
}

void TCustomCommX::SetStopBit(TCommStopBits value)
{
    static constexpr std::uint8_t codes[] = {kOneStopBit, kOne5StopBits, kTwoStopBits};
    stopBit_ = value;
    if (!IsOpen())
        return;
    dcb_.StopBits = codes[value];
    SetCommState(TCommErrorKind::StopBits);
}

void TCustomCommX::SetFlowCtrl(TCommFlowCtrls value)
{
    flowCtrl_ = value;
    if (!IsOpen())
        return;
    ApplyFlowCtrl();
}

void TCustomCommX::ApplyFlowCtrl()
{
    dcb_.Flags = FlowFlags(flowCtrl_);
    // Both limits are a quarter of the receive buffer: 4096 bytes give 1024. They go stale when
    // the buffer size changes, so SetBufLenReceive has to come through here as well.
    dcb_.XonLim = static_cast<std::uint16_t>(bufLenReceive_ / 4);
    dcb_.XoffLim = dcb_.XonLim;
    SetCommState(TCommErrorKind::FlowControl);
}

void TCustomCommX::SetXonChar(char value)
{
    xonChar_ = value;
    if (!IsOpen())
        return;
    dcb_.XonChar = value;
    SetCommState(TCommErrorKind::XonChar);
}

void TCustomCommX::SetXoffChar(char value)
{
    xoffChar_ = value;
    if (!IsOpen())
        return;
    dcb_.XoffChar = value;
    SetCommState(TCommErrorKind::XoffChar);
}

void TCustomCommX::SetTimeOutTrans(int value)
{
    timeOutTrans_ = value;
    ApplyTimeouts();
}

void TCustomCommX::SetTimeOutReceive(int value)
{
    timeOutReceive_ = value;
    ApplyTimeouts();
}

void TCustomCommX::ApplyTimeouts()
{
    if (!IsOpen())
        return;
    CommTimeouts timeouts;
    api_->GetCommTimeouts(timeouts);
    timeouts.ReadIntervalTimeout = 0xFFFFFFFF;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = static_cast<std::uint32_t>(timeOutReceive_);
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = static_cast<std::uint32_t>(timeOutTrans_);
    // The worker reads this once at the start of a block, so a block being written keeps its old
    // limit.
    if (transWorker_)
        transWorker_->SetWriteTimeout(timeOutTrans_);
    if (const int error = api_->SetCommTimeouts(timeouts); error != 0)
        Raise(TCommErrorKind::TimeOut, error);
}

void TCustomCommX::SetBufLenTrans(int value)
{
    bufLenTrans_ = value;
    ApplyBuffers();
}

void TCustomCommX::SetBufLenReceive(int value)
{
    bufLenReceive_ = value;
    if (!IsOpen())
        return;
    // The buffers go first, then the flow settings are sent again with limits worked out from the
    // new size.
    ApplyBuffers();
    SetFlowCtrl(flowCtrl_);
}

void TCustomCommX::ApplyBuffers()
{
    if (!IsOpen())
        return;
    if (const int error = api_->SetupComm(bufLenReceive_, bufLenTrans_); error != 0)
        Raise(TCommErrorKind::Buffer, error);
}

// ---- waiting -------------------------------------------------------------------

void TCustomCommX::SleepUntilReady(Clock::time_point deadline, HookSession* session)
{
    // Both ways of waiting say nothing about what became ready; callers find out by trying again
    // or through TakeReadySources. Device and notification readiness lasts until it is consumed,
    // so dropping the result of Wait loses neither.
    if (CommWaitHook* hook = session ? session->Use() : nullptr)
        hook->Wait(waitSet_->Fd(), deadline);
    else
        waitSet_->Wait(deadline);
}

// Polls without blocking and runs the handlers for pending notifications. The local copy of the
// pointer keeps the notifier alive until DeliverPending returns. After this call the port may be
// closed or be another one, so callers must check before they touch it.
std::uint32_t TCustomCommX::TakeReadySources()
{
    const std::uint32_t ready = waitSet_->Poll();
    // Handlers run here may close the port, and with it drop the notifier.
    if (const auto notifier = notifier_; notifier && (ready & CommWaitSet::kNotifications))
        notifier->DeliverPending();
    return ready;
}

// Answers true at once when the goal is met. Otherwise it sleeps one time, delivers notifications
// and answers false even if the goal is met by then, which makes the caller check the port again
// before the next try.
bool TCustomCommX::ReachedOrWaitForRelease(ReleaseGoal goal, HookSession* session)
{
    {
        std::lock_guard lock(countLock_);
        if (goal == ReleaseGoal::FreeBlock ? pendingBuffers_ < kMaxPendingBuffers : pendingBytes_ == 0)
            return true;
        // Counted under the same lock as the test above, so a release either shows in that test or
        // sees the waiter and signals. It is a count and not a flag because a handler run during
        // the wait may start a wait of its own.
        ++releaseWaiters_;
    }
    SleepUntilReady(kNoDeadline, session);
    TakeReadySources();
    {
        std::lock_guard lock(countLock_);
        --releaseWaiters_;
    }
    // A block released after the wake would leave the set readable.
    waitSet_->TakeReleaseSignal();
    return false;
}

// Runs on the transmit worker, or on the component's thread when Post refused the block. The
// length must be the one QueueBlock added, or the byte count would not come back to 0.
void TCustomCommX::ReleaseBlock(int length)
{
    bool waited = false;
    {
        std::lock_guard lock(countLock_);
        pendingBytes_ = std::max(pendingBytes_ - length, 0);
        pendingBuffers_ = std::max(pendingBuffers_ - 1, 0);
        waited = releaseWaiters_ > 0;
    }
    // Signalled just when someone waits; otherwise the set would stay readable with nobody to take
    // the signal.
    if (waited)
        waitSet_->SignalRelease();
}

// ---- transfer ----------------------------------------------------------------

int TCustomCommX::WriteNow(const std::uint8_t* bytes, int count)
{
    // The half-duplex modes turn RTS around each burst, which only the worker
    // does; a flush in progress drops what comes.
    const TCommFlowCtrls mode = flowCtrl_;
    if (mode == cfcHalfHigh || mode == cfcHalfLow || transWorker_->AbortWrites())
        return 0;
    {
        // Anything still with the worker must go out first.
        std::lock_guard lock(countLock_);
        // QueueBlock alone raises this counter, on the same thread as this call, so a 0 seen here
        // still holds at the direct write below.
        if (pendingBuffers_ != 0)
            return 0;
    }
    int error = 0;
    long written;
    {
        std::lock_guard lock(writeLock_);
        // A short write is a normal result: if the device takes 40 of 100 bytes, Write queues the
        // other 60.
        written = api_->Write(bytes, static_cast<std::size_t>(count), &error);
    }
    // A failure is left to the worker, which reports it as for any block.
    return written > 0 ? static_cast<int>(written) : 0;
}

bool TCustomCommX::QueueBlock(const std::uint8_t* bytes, int count)
{
    std::vector<std::uint8_t> block;
    try {
        block.assign(bytes, bytes + count);
    } catch (const std::bad_alloc&) {
        return false;  // the rest would go out with a hole in it
    }
    {
        std::lock_guard lock(countLock_);
        // Counted before Post because the worker may release the block at once. Counted
        // afterwards, that release would find 0, stay at 0, and the block would then count as
        // pending for good.
        pendingBytes_ += count;
        ++pendingBuffers_;
    }
    if (!transWorker_->Post(std::move(block))) {
        // Gives back what was just counted, as the worker will not release a block it refused.
        ReleaseBlock(count);
        return false;
    }
    return true;
}

// Returns once the bytes are written or queued, not when they are on the wire. False may come
// after earlier chunks were already accepted.
bool TCustomCommX::Write(const void* buffer, int count)
{
    // Tested first, so an empty write succeeds even with a null buffer or a closed port.
    if (count == 0)
        return true;
    if (!buffer || count < 0)
        return false;
    const auto* source = static_cast<const std::uint8_t*>(buffer);
    int remaining = count;
    HookSession session(waitHook_);
    while (remaining > 0) {
        // BufLenTrans below 1 could never advance: nothing is queued.
        if (!IsOpen() || !transWorker_ || bufLenTrans_ < 1)
            return false;
        // After a sleep the loop starts over, because a handler may have closed the port and
        // dropped the worker.
        if (!ReachedOrWaitForRelease(ReleaseGoal::FreeBlock, &session))
            continue;
        // With a bufLenTrans_ of 1024, a count of 2500 goes out as 1024, 1024 and 452 bytes.
        const int chunk = std::min(bufLenTrans_, remaining);
        const int sent = WriteNow(source, chunk);
        if (sent < chunk && !QueueBlock(source + sent, chunk - sent))
            return false;
        // Advances by the whole chunk, since the part not sent directly is queued by now.
        source += chunk;
        remaining -= chunk;
    }
    return true;
}

bool TCustomCommX::WriteString(const std::string& bytes)
{
    if (bytes.empty())
        return true;
    return Write(bytes.data(), static_cast<int>(bytes.size()));
}

int TCustomCommX::Read(void* buffer, int count)
{
    // A time-out of 0 or less puts the deadline at now: the read takes what is waiting and does
    // not sleep.
    return ReadUntil(buffer, count, Clock::now() + std::chrono::milliseconds(std::max(timeOutReceive_, 0)));
}

// Collects bytes until count is reached or the deadline passes, and returns how many came. It
// returns -1 for bad arguments, a device error or hang-up, or a port that was closed, reopened or
// purged meanwhile.
int TCustomCommX::ReadUntil(void* buffer, int count, Clock::time_point deadline)
{
    if (!IsOpen() || !receiveWorker_ || !buffer || count < 0)
        return -1;
    // Two counters are kept because a purge moves just the first: it ends this read, yet the
    // device is still the same one and must be taken out of the wait set.
    const std::uint64_t readGeneration = readGeneration_;
    const std::uint64_t openGeneration = openGeneration_;
    const int device = api_->ReadableDescriptor();
    auto* target = static_cast<std::uint8_t*>(buffer);
    HookSession session(waitHook_);
    bool watching = false;
    bool waited = false;
    int got = 0;
    const auto portChanged = [&] { return !IsOpen() || !receiveWorker_ || readGeneration != readGeneration_; };
    // The device is read before the clock is looked at, so bytes already waiting are returned even
    // when the deadline has passed.
    while (got < count) {
        int error = 0;
        const long n = api_->Read(target + got, static_cast<std::size_t>(count - got), &error);
        if (n > 0) {
            got += static_cast<int>(n);
            continue;
        }
        // The -1 replaces the count even if earlier rounds put bytes into the buffer.
        if (n < 0 && error != EAGAIN) {
            ReportLineErrors();
            got = -1;
            break;
        }
        if (waited) {
            // The wake-up brought no bytes: deliver what came instead, and
            // stop on a device that hung up (it reads as empty for ever).
            const bool hungUp = TakeReadySources() & CommWaitSet::kDeviceHungUp;
            if (portChanged()) {
                got = -1;
                break;
            }
            if (hungUp) {
                ReportLineErrors();
                got = -1;
                break;
            }
        }
        // Running out of time is not an error: the caller gets the bytes so far, possibly 0.
        if (Clock::now() >= deadline)
            break;
        // Watched anew each time: a nested wait may have taken the device out.
        waitSet_->WatchDevice(device);
        watching = true;
        SleepUntilReady(deadline, &session);
        waited = true;
        // Checked before the next read, since code run by a hook during the sleep may have closed
        // or purged the port.
        if (portChanged()) {
            got = -1;
            break;
        }
    }
    // A closed port took the device out of the set; its number may be reused.
    if (watching && openGeneration == openGeneration_)
        waitSet_->Unwatch(device);
    return got;
}

// Throws away output not yet sent and waits until the worker has released its blocks. Handlers may
// run during that wait, so the caller must not assume that the same port is open afterwards.
void TCustomCommX::FlushTransmit()
{
    if (!IsOpen())
        return;
    if (!transWorker_) {
        api_->PurgeComm(kPurgeTxAbort | kPurgeTxClear);
        return;
    }
    const std::uint64_t generation = openGeneration_;
    // Makes the worker release its remaining blocks unwritten and stops WriteNow from sending, so
    // the pending count can fall to 0.
    transWorker_->SetAbortWrites(true);
    for (;;) {
        {
            // Keeps the purge from overlapping a device write. It is repeated in each round
            // because the worker may have put more bytes into the device since the last one.
            std::lock_guard lock(writeLock_);
            api_->PurgeComm(kPurgeTxAbort | kPurgeTxClear);
        }
        // No hook session is passed, so a flush sleeps on the set directly and not through the
        // wait hook.
        if (ReachedOrWaitForRelease(ReleaseGoal::NothingPending, nullptr))
            break;
        // Returns without clearing the abort flag, because the worker it was set on is gone and
        // transWorker_ may be null or a new one.
        if (generation != openGeneration_)
            return;  // a handler closed the port meanwhile
    }
    transWorker_->SetAbortWrites(false);
}

void TCustomCommX::PurgeReceive()
{
    if (!IsOpen())
        return;
    api_->PurgeComm(kPurgeRxAbort | kPurgeRxClear);
    // Makes a Read that is in progress further up the stack return -1 instead of joining bytes
    // from before and after the purge.
    ++readGeneration_;
}

int TCustomCommX::InQueueCount()
{
    if (!IsOpen())
        return 0;
    CommStatus status;
    api_->ClearCommError(&status);
    return static_cast<int>(status.cbInQue);
}

void TCustomCommX::SetRts(bool level)
{
    if (IsOpen())
        api_->EscapeCommFunction(level ? kSetRts : kClrRts);
}

void TCustomCommX::SetDtr(bool level)
{
    if (IsOpen())
        api_->EscapeCommFunction(level ? kSetDtr : kClrDtr);
}

// ---- notifications -------------------------------------------------------------

void TCustomCommX::ReportLineErrors()
{
    // Used on the component's own thread, so it calls CommWndProc directly and does not go through
    // the notifier as the workers do.
    if (!IsOpen())
        return;
    const std::uint32_t errors = api_->ClearCommError(nullptr) & kCeReported;
    if (errors != 0)
        CommWndProc(WM_COMM_ERROR, static_cast<std::int32_t>(errors));
}

// Hands a worker's message to the matching handler. A message that arrives after the port was
// closed is dropped.
void TCustomCommX::CommWndProc(std::uint32_t message, std::int32_t param)
{
    if (!IsOpen())
        return;
    switch (message) {
    case WM_COMM_RECEIVE:
        // The byte count is taken now and not when the message was sent: a Read in between may
        // have emptied the queue, and then the handler is not called.
        if (OnReceive)
            if (const int waiting = InQueueCount(); waiting != 0)
                OnReceive(this, waiting);
        break;
    case WM_COMM_BREAK:
        if (OnBreak)
            OnBreak(this);
        break;
    case WM_COMM_ERROR:
        // The parameter carries the error bits left after masking with kCeReported, so several
        // errors can arrive in one call.
        if (OnError)
            OnError(this, param);
        break;
    default:
        break;
    }
}

}  // namespace torvane::comm
