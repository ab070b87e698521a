#include "comm/CommX.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>

#include "comm/CommNotifier.h"
#include "comm/CommReceiveThread.h"
#include "comm/CommTransThread.h"
#include "comm/platform/PortDirectory.h"
#include "comm/platform/PosixCommApi.h"

namespace torvane::comm {

namespace {

using namespace platform;

constexpr int kHighestPortNo = 99999999;  // "COM" and eight digits
constexpr auto kReadWaitSlice = std::chrono::milliseconds(1);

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

// ---- ECommError --------------------------------------------------------------

std::string ECommError::MessageOf(TCommErrorKind kind, TCommLanguage language)
{
    struct Texts {
        const char* japanese;
        const char* english;
    };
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

ECommError::ECommError(TCommErrorKind kind, TCommLanguage language, std::string devicePath,
                       int errorNumber, std::string systemReason)
    : std::runtime_error(MessageOf(kind, language)),
      kind_(kind),
      devicePath_(std::move(devicePath)),
      errorNumber_(errorNumber),
      systemReason_(std::move(systemReason))
{
}

// ---- construction ------------------------------------------------------------

TCustomCommX::TCustomCommX(QObject* owner)
    : TCustomCommX(std::make_shared<PosixCommApi>(), owner)
{
}

TCustomCommX::TCustomCommX(std::shared_ptr<CommApi> api, QObject* owner)
    : QObject(owner), api_(std::move(api)), portMapDirectory_(DefaultPortMapDirectory())
{
}

TCustomCommX::~TCustomCommX()
{
    // Handlers must not see a component that is half gone, nor outlive their owners.
    OnReceive = nullptr;
    OnBreak = nullptr;
    OnError = nullptr;
    ClosePort();
}

bool TCustomCommX::IsOpen() const
{
    return api_->Handle() >= 0;
}

std::uint32_t TCustomCommX::Handle() const
{
    return IsOpen() ? static_cast<std::uint32_t>(api_->Handle()) : kInvalidHandleValue;
}

TCommFlowCtrls TCustomCommX::FlowCtrl() const
{
    return flowCtrl_;
}

void TCustomCommX::SetPortMapDirectory(std::filesystem::path directory)
{
    portMapDirectory_ = std::move(directory);
}

std::string TCustomCommX::DevicePath() const
{
    if (IsOpen())
        return openDevicePath_;
    return ResolvePortDevice(portNo_, portMapDirectory_).value_or(std::string());
}

std::string TCustomCommX::ReasonText(int errorNumber) const
{
    return errorNumber ? std::strerror(errorNumber) : std::string();
}

void TCustomCommX::Raise(TCommErrorKind kind, int errorNumber, std::string reason) const
{
    if (reason.empty())
        reason = ReasonText(errorNumber);
    throw ECommError(kind, language_, IsOpen() ? openDevicePath_ : DevicePath(), errorNumber,
                     std::move(reason));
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
    if (!device)
        Raise(TCommErrorKind::CannotOpen, ENOENT,
              "no device is named COM" + std::to_string(portNo_) + " (looked in "
                  + portMapDirectory_.string() + " and among the serial devices)");
    if (const int error = api_->Open(*device); error != 0)
        throw ECommError(TCommErrorKind::CannotOpen, language_, *device, error, ReasonText(error));
    openDevicePath_ = *device;
    ++openGeneration_;
    ++readGeneration_;
    try {
        {
            std::lock_guard lock(countLock_);
            pendingBytes_ = 0;
            pendingBuffers_ = 0;
        }
        ApplyBuffers();
        api_->PurgeComm(kPurgeTxAbort | kPurgeTxClear);
        api_->PurgeComm(kPurgeRxAbort | kPurgeRxClear);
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
        StartWorkers();
    } catch (...) {
        ClosePort();
        throw;
    }
}

void TCustomCommX::StartWorkers()
{
    notifier_ = CommNotifier::Create(*this);
    try {
        transWorker_ = std::make_unique<TCommTransThread>(*this, notifier_);
        UpdateCharDelay();
        transWorker_->SetWriteTimeout(timeOutTrans_);
        transWorker_->Start();
    } catch (const std::exception&) {
        transWorker_.reset();
        Raise(TCommErrorKind::TransmitWorker);
    }
    try {
        receiveWorker_ = std::make_unique<TCommReceiveThread>(*this, notifier_);
        receiveWorker_->Start();
    } catch (const std::exception&) {
        receiveWorker_.reset();
        Raise(TCommErrorKind::ReceiveWorker);
    }
}

void TCustomCommX::StopWorkers()
{
    if (notifier_)
        notifier_->Cancel();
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
    if (!IsOpen())
        return;
    const std::uint64_t generation = openGeneration_;
    SetDtr(false);
    SetRts(false);
    FlushTransmit();
    // A handler run while draining may have closed (or reopened) the port already.
    if (generation != openGeneration_ || !IsOpen())
        return;
    PurgeReceive();
    StopWorkers();
    api_->Close();
    openDevicePath_.clear();
    ++openGeneration_;
    ++readGeneration_;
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
    ClosePort();
    OpenPort();
}

void TCustomCommX::SetBitRate(int value)
{
    bitRate_ = value;
    if (!IsOpen())
        return;
    dcb_.BaudRate = static_cast<std::uint32_t>(std::max(value, 0));
    SetCommState(TCommErrorKind::BitRate);
    UpdateCharDelay();
}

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

// ---- transfer ----------------------------------------------------------------

void TCustomCommX::PumpEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(processEventsFlags_);
}

int TCustomCommX::PendingBuffers()
{
    std::lock_guard lock(countLock_);
    return pendingBuffers_;
}

void TCustomCommX::ReleaseBlock(int length)
{
    {
        std::lock_guard lock(countLock_);
        pendingBytes_ = std::max(pendingBytes_ - length, 0);
        pendingBuffers_ = std::max(pendingBuffers_ - 1, 0);
    }
    released_.notify_all();
}

bool TCustomCommX::Write(const void* buffer, int count)
{
    if (count == 0)
        return true;
    if (!buffer || count < 0)
        return false;
    const auto* source = static_cast<const std::uint8_t*>(buffer);
    int remaining = count;
    while (remaining > 0) {
        // BufLenTrans below 1 could never advance: nothing is queued.
        if (!IsOpen() || !transWorker_ || bufLenTrans_ < 1)
            return false;
        if (PendingBuffers() >= kMaxPendingBuffers) {
            notifier_->DeliverPending();
            PumpEvents();
            std::unique_lock lock(countLock_);
            released_.wait_for(lock, kReadWaitSlice,
                               [this] { return pendingBuffers_ < kMaxPendingBuffers; });
            continue;
        }
        const int chunk = std::min(bufLenTrans_, remaining);
        std::vector<std::uint8_t> block;
        try {
            block.assign(source, source + chunk);
        } catch (const std::bad_alloc&) {
            return false;  // the rest would go out with a hole in it
        }
        {
            std::lock_guard lock(countLock_);
            pendingBytes_ += chunk;
            ++pendingBuffers_;
        }
        if (!transWorker_->Post(std::move(block))) {
            ReleaseBlock(chunk);
            return false;
        }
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
    if (!IsOpen() || !receiveWorker_ || !buffer || count < 0)
        return -1;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeOutReceive_, 0));
    const std::uint64_t generation = readGeneration_;
    auto* target = static_cast<std::uint8_t*>(buffer);
    auto lastPump = Clock::now();
    int got = 0;
    while (got < count) {
        int error = 0;
        const long n = api_->Read(target + got, static_cast<std::size_t>(count - got), &error);
        if (n > 0) {
            got += static_cast<int>(n);
            continue;
        }
        if (n < 0 && error != EAGAIN) {
            ReportLineErrors();
            return -1;
        }
        const auto now = Clock::now();
        if (now >= deadline)
            break;
        // The event loop runs at least every slice, and no more often: bytes
        // that arrive meanwhile are taken at once.
        if (now - lastPump >= kReadWaitSlice) {
            PumpEvents();
            lastPump = Clock::now();
            if (!IsOpen() || !receiveWorker_ || generation != readGeneration_)
                return -1;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        const int slice = static_cast<int>(std::clamp<long>(left.count(), 0, kReadWaitSlice.count()));
        if (api_->WaitReadable(slice) == WaitResult::Failed) {
            ReportLineErrors();
            return -1;
        }
    }
    return got;
}

void TCustomCommX::FlushTransmit()
{
    if (!IsOpen())
        return;
    if (!transWorker_) {
        api_->PurgeComm(kPurgeTxAbort | kPurgeTxClear);
        return;
    }
    const std::uint64_t generation = openGeneration_;
    transWorker_->SetAbortWrites(true);
    for (;;) {
        {
            std::lock_guard lock(writeLock_);
            api_->PurgeComm(kPurgeTxAbort | kPurgeTxClear);
        }
        notifier_->DeliverPending();
        if (generation != openGeneration_)
            return;  // a handler closed the port meanwhile
        std::unique_lock lock(countLock_);
        if (released_.wait_for(lock, kReadWaitSlice, [this] { return pendingBytes_ == 0; }))
            break;
    }
    transWorker_->SetAbortWrites(false);
}

void TCustomCommX::PurgeReceive()
{
    if (!IsOpen())
        return;
    api_->PurgeComm(kPurgeRxAbort | kPurgeRxClear);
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
    if (!IsOpen())
        return;
    const std::uint32_t errors = api_->ClearCommError(nullptr) & kCeReported;
    if (errors != 0)
        CommWndProc(WM_COMM_ERROR, static_cast<std::int32_t>(errors));
}

void TCustomCommX::CommWndProc(std::uint32_t message, std::int32_t param)
{
    if (!IsOpen())
        return;
    switch (message) {
    case WM_COMM_RECEIVE:
        if (OnReceive)
            if (const int waiting = InQueueCount(); waiting != 0)
                OnReceive(this, waiting);
        break;
    case WM_COMM_BREAK:
        if (OnBreak)
            OnBreak(this);
        break;
    case WM_COMM_ERROR:
        if (OnError)
            OnError(this, param);
        break;
    default:
        break;
    }
}

}  // namespace torvane::comm
