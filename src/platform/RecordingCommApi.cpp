/*
 * Plays a serial device in memory: it records calls, serves reads from the bytes given to Feed,
 * keeps what is written and returns the errors set with Fail. mutex_ guards the state that callers
 * and the controlling side share. changed_ wakes the two blocking calls: WaitCommEvent waits for
 * an injected event or a cancel, WaitWritable for held writes to be let go. An eventfd mirrors
 * whether input is waiting, so a caller can poll for it as on a real descriptor.
 */
#include "platform/RecordingCommApi.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

namespace torvane::platform {

namespace {
// Only tells open from closed; Read and Write here work on strings and do not use it.
constexpr int kFakeHandle = 1000;
}

RecordingCommApi::RecordingCommApi() : readableFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (readableFd_ < 0)
        throw std::system_error(errno, std::generic_category(), "recording device: no eventfd");
}

RecordingCommApi::~RecordingCommApi() { ::close(readableFd_); }

// Keeps the eventfd readable exactly while inbound_ holds bytes; call it with mutex_ held after
// each change to inbound_. It acts only when the two disagree: a second Feed before any Read
// writes nothing more, so one read is enough to bring the count back to zero.
void RecordingCommApi::UpdateReadable()
{
    if (inbound_.empty() == !readableSignalled_)
        return;
    std::uint64_t value = 1;
    if (readableSignalled_)
        (void)::read(readableFd_, &value, sizeof value);
    else
        (void)::write(readableFd_, &value, sizeof value);
    readableSignalled_ = !readableSignalled_;
}

int RecordingCommApi::ReadableDescriptor() const
{
    std::lock_guard lock(mutex_);
    return open_ ? readableFd_ : -1;
}

int RecordingCommApi::WaitCommEventCalls() const
{
    std::lock_guard lock(mutex_);
    return waitCommEventCalls_;
}

// The action runs inside Open with mutex_ held, so it must not wait for another thread that calls
// into this object. It stays set for later opens too.
void RecordingCommApi::DuringOpen(std::function<void()> action)
{
    std::lock_guard lock(mutex_);
    duringOpen_ = std::move(action);
}

// Needs mutex_ held by the caller; 0 means no failure is set.
int RecordingCommApi::FailureOf(const std::string& name) const
{
    const auto failure = failures_.find(name);
    return failure == failures_.end() ? 0 : failure->second;
}

std::vector<RecordingCommApi::Call> RecordingCommApi::Calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<DeviceControlBlock> RecordingCommApi::CommStates() const
{
    std::lock_guard lock(mutex_);
    return states_;
}

CommTimeouts RecordingCommApi::Timeouts() const
{
    std::lock_guard lock(mutex_);
    return timeouts_;
}

std::string RecordingCommApi::Written() const
{
    std::lock_guard lock(mutex_);
    return written_;
}

std::string RecordingCommApi::OpenedPath() const
{
    std::lock_guard lock(mutex_);
    return path_;
}

// Failures set with Fail, unread input and the count of waits all stay.
void RecordingCommApi::ClearCalls()
{
    std::lock_guard lock(mutex_);
    calls_.clear();
    states_.clear();
    written_.clear();
}

// The error stays in force for later calls until it is replaced, and an error of 0 lifts it. The
// name must be the one the method looks up, such as "SetupComm"; ClearCommError looks up none.
void RecordingCommApi::Fail(const std::string& callName, int error)
{
    std::lock_guard lock(mutex_);
    failures_[callName] = error;
}

// Input alone does not end WaitCommEvent, whose condition looks at pendingMask_ and cancelled_;
// InjectEvent is what delivers the event.
void RecordingCommApi::Feed(const std::string& bytes)
{
    {
        std::lock_guard lock(mutex_);
        inbound_ += bytes;
        UpdateReadable();
    }
    changed_.notify_all();
}

void RecordingCommApi::HoldWrites(bool held)
{
    {
        std::lock_guard lock(mutex_);
        writesHeld_ = held;
    }
    changed_.notify_all();
}

// Masks and errors are merged, so two injections before the next wait arrive there as one event.
void RecordingCommApi::InjectEvent(std::uint32_t mask, std::uint32_t lineErrors)
{
    {
        std::lock_guard lock(mutex_);
        pendingMask_ |= mask;
        lineErrors_ |= lineErrors;
    }
    changed_.notify_all();
}

// Records before looking for a failure, so refused calls are listed as well. The caller holds
// mutex_.
int RecordingCommApi::Record(const std::string& name, std::uint64_t a, std::uint64_t b)
{
    calls_.push_back({name, a, b});
    return FailureOf(name);
}

int RecordingCommApi::Open(const std::string& devicePath)
{
    std::lock_guard lock(mutex_);
    if (const int error = Record("Open"); error != 0)
        return error;
    path_ = devicePath;
    open_ = true;
    // A cancel left over from an earlier session must not end the first wait of this one.
    cancelled_ = false;
    if (duringOpen_)
        duringOpen_();
    return 0;
}

void RecordingCommApi::Close()
{
    std::lock_guard lock(mutex_);
    Record("Close");
    open_ = false;
}

int RecordingCommApi::Handle() const
{
    std::lock_guard lock(mutex_);
    return open_ ? kFakeHandle : -1;
}

int RecordingCommApi::SetupComm(std::int32_t inQueue, std::int32_t outQueue)
{
    std::lock_guard lock(mutex_);
    // A negative size is stored sign-extended: -1 is recorded as the largest 64-bit value.
    return Record("SetupComm", static_cast<std::uint64_t>(inQueue), static_cast<std::uint64_t>(outQueue));
}

int RecordingCommApi::PurgeComm(std::uint32_t flags)
{
    std::lock_guard lock(mutex_);
    // Input is dropped even when a failure is set for PurgeComm; the transmit flags are only
    // recorded.
    if (flags & (kPurgeRxAbort | kPurgeRxClear)) {
        inbound_.clear();
        UpdateReadable();
    }
    return Record("PurgeComm", flags);
}

int RecordingCommApi::GetCommState(DeviceControlBlock& dcb)
{
    std::lock_guard lock(mutex_);
    dcb = dcb_;
    return Record("GetCommState");
}

int RecordingCommApi::SetCommState(const DeviceControlBlock& dcb)
{
    std::lock_guard lock(mutex_);
    // Refused blocks are listed here too, while dcb_, which GetCommState returns, changes only on
    // success.
    states_.push_back(dcb);
    const int error = Record("SetCommState", dcb.Flags);
    if (error == 0)
        dcb_ = dcb;
    return error;
}

int RecordingCommApi::GetCommTimeouts(CommTimeouts& timeouts)
{
    std::lock_guard lock(mutex_);
    timeouts = timeouts_;
    return Record("GetCommTimeouts");
}

int RecordingCommApi::SetCommTimeouts(const CommTimeouts& timeouts)
{
    std::lock_guard lock(mutex_);
    const int error = Record("SetCommTimeouts");
    if (error == 0)
        timeouts_ = timeouts;
    return error;
}

int RecordingCommApi::SetCommMask(std::uint32_t mask)
{
    std::lock_guard lock(mutex_);
    return Record("SetCommMask", mask);
}

int RecordingCommApi::EscapeCommFunction(std::uint32_t function)
{
    std::lock_guard lock(mutex_);
    return Record("EscapeCommFunction", function);
}

// Counted in waitCommEventCalls_ instead of being listed in calls_. A failure set for it makes it
// return 0 without blocking.
std::uint32_t RecordingCommApi::WaitCommEvent()
{
    std::unique_lock lock(mutex_);
    ++waitCommEventCalls_;
    if (FailureOf("WaitCommEvent") != 0)
        return 0;
    changed_.wait(lock, [this] { return cancelled_ || pendingMask_ != 0; });
    // A cancel wins over pending events, which stay for the next call. Clearing the flag makes one
    // cancel end one wait.
    if (cancelled_) {
        cancelled_ = false;
        return 0;
    }
    const std::uint32_t mask = pendingMask_;
    pendingMask_ = 0;
    return mask;
}

void RecordingCommApi::CancelWait()
{
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    changed_.notify_all();
}

std::uint32_t RecordingCommApi::ClearCommError(CommStatus* status)
{
    std::lock_guard lock(mutex_);
    const std::uint32_t errors = lineErrors_;
    lineErrors_ = 0;
    if (status) {
        status->cbInQue = static_cast<std::uint32_t>(inbound_.size());
        status->cbOutQue = 0;
    }
    return errors;
}

long RecordingCommApi::Read(void* buffer, std::size_t count, int* error)
{
    std::lock_guard lock(mutex_);
    // Uses FailureOf and not Record, so reads do not show up in Calls.
    if (const int failure = FailureOf("Read"); failure != 0) {
        if (error)
            *error = failure;
        return -1;
    }
    if (inbound_.empty()) {
        if (error)
            *error = EAGAIN;
        return -1;
    }
    // With 10 bytes waiting and a count of 4, the caller gets 4, the other 6 stay, and the eventfd
    // remains readable.
    const std::size_t n = std::min(count, inbound_.size());
    std::memcpy(buffer, inbound_.data(), n);
    inbound_.erase(0, n);
    UpdateReadable();
    return static_cast<long>(n);
}

long RecordingCommApi::Write(const void* buffer, std::size_t count, int* error)
{
    std::lock_guard lock(mutex_);
    // Comes before Record, so attempts made during the hold are not listed and Calls is not filled
    // by retries.
    if (writesHeld_) {
        if (error)
            *error = EAGAIN;
        return -1;
    }
    if (const int failure = Record("Write", count); failure != 0) {
        if (error)
            *error = failure;
        return -1;
    }
    written_.append(static_cast<const char*>(buffer), count);
    return static_cast<long>(count);
}

WaitResult RecordingCommApi::WaitWritable(int timeoutMs)
{
    std::unique_lock lock(mutex_);
    const bool ready = changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !writesHeld_; });
    return ready ? WaitResult::Ready : WaitResult::TimedOut;
}

int RecordingCommApi::DrainOutput()
{
    std::lock_guard lock(mutex_);
    return Record("DrainOutput");
}

}  // namespace torvane::platform
