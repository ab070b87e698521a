/*
 * Drives a Linux serial port through calls shaped like the Win32 comm API: a DeviceControlBlock
 * becomes kernel termios settings, purges and escapes become ioctls, and line errors come from the
 * driver's counters. Open takes the device through device_ and adds its descriptor to an epoll set
 * that already holds an eventfd. WaitCommEvent sleeps on that set, and CancelWait ends the sleep
 * by writing to the eventfd. Both WaitCommEvent and ClearCommError gather line errors into
 * pendingErrors_, which errorLock_ guards together with baseline_. A second Open needs a Close
 * first.
 */
#include "platform/PosixCommApi.h"

#include <linux/serial.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/FdIo.h"

namespace torvane::platform {

namespace {

// Calls that a device may simply not have (pseudo-terminals, odd drivers).
bool NotSupported(int error) { return error == ENOTTY || error == EINVAL; }

// A device without modem lines counts as success, so the same setup also runs on a
// pseudo-terminal.
int ModemLine(int fd, unsigned long request, int bits)
{
    if (::ioctl(fd, request, &bits) == 0 || NotSupported(errno))
        return 0;
    return errno;
}

// The count, or -1 with the errno in `error` (when given), as the comm calls report it.
long Reported(IoResult result, int* error)
{
    if (result.error == 0)
        return static_cast<long>(result.count);
    if (error)
        *error = result.error;
    return -1;
}

}  // namespace

// A descriptor that cannot be made here is reported later, by Open as EMFILE. The eventfd is
// non-blocking so that Close can read it until it is empty.
PosixCommApi::PosixCommApi()
    : epollFd_(::epoll_create1(EPOLL_CLOEXEC)), wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.fd = wakeFd_;
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &wake);
}

PosixCommApi::~PosixCommApi()
{
    Close();
    ::close(wakeFd_);
    ::close(epollFd_);
}

int PosixCommApi::Open(const std::string& devicePath)
{
    if (device_.IsOpen())
        return EBUSY;
    if (epollFd_ < 0 || wakeFd_ < 0)
        return EMFILE;
    if (const int error = device_.Open(devicePath); error != 0)
        return error;
    fd_ = device_.Fd();
    {
        std::lock_guard lock(errorLock_);
        // The driver's counters may already hold errors from before this open; taking them as the
        // baseline means only later ones are reported.
        countersSupported_ = ReadCounters(baseline_);
        pendingErrors_ = 0;
    }
    epoll_event device{};
    // Edge-triggered, because WaitCommEvent does not read the input itself: a level-triggered
    // watch would fire again at once for as long as bytes stay unread.
    device.events = EPOLLIN | EPOLLET;
    device.data.fd = fd_;
    deviceWatched_ = ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd_, &device) == 0;
    eventMask_ = 0;
    return 0;
}

// The watch goes before the descriptor is closed, while fd_ still names the device. With nothing
// open this returns at once, so the destructor can call it in either state.
void PosixCommApi::Close()
{
    if (fd_ < 0)
        return;
    if (deviceWatched_)
        ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd_, nullptr);
    deviceWatched_ = false;
    device_.Close();
    fd_ = -1;
    std::uint64_t drained = 0;
    // Drops a CancelWait nobody consumed, which would otherwise end the first WaitCommEvent after
    // the next Open. One read resets the eventfd to zero and the next fails with EAGAIN, which
    // ends the loop.
    while (::read(wakeFd_, &drained, sizeof drained) > 0) {}
}

int PosixCommApi::SetupComm(std::int32_t inQueue, std::int32_t outQueue)
{
    // Linux sizes its tty queues itself; only nonsense sizes are refused.
    return inQueue < 1 || outQueue < 1 ? EINVAL : 0;
}

// Abort and clear act alike, each flushing the kernel queue of its direction: kPurgeTxClear with
// kPurgeRxAbort sets both tx and rx and so picks TCIOFLUSH.
int PosixCommApi::PurgeComm(std::uint32_t flags)
{
    const bool tx = flags & (kPurgeTxAbort | kPurgeTxClear);
    const bool rx = flags & (kPurgeRxAbort | kPurgeRxClear);
    if (!tx && !rx)
        return 0;
    const int queue = tx && rx ? TCIOFLUSH : tx ? TCOFLUSH : TCIFLUSH;
    return ::ioctl(fd_, TCFLSH, queue) == 0 ? 0 : errno;
}

// Answers with the last block that SetCommState carried through, not with the driver's settings,
// so flags that termios has no place for come back as they were given.
int PosixCommApi::GetCommState(DeviceControlBlock& dcb)
{
    dcb = dcb_;
    return 0;
}

int PosixCommApi::SetCommState(const DeviceControlBlock& dcb)
{
    // The size check also keeps the index into `sizes` in range: 5 to 8 data bits become 0 to 3.
    if (dcb.BaudRate < 10 || dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > kEvenParity ||
        dcb.StopBits > kTwoStopBits)
        return EINVAL;
    KernelTermios t;
    if (const int error = device_.ReadTermios(t); error != 0)
        return error;
    static constexpr std::uint32_t sizes[] = {CS5, CS6, CS7, CS8};
    t.cflag = CREAD | CLOCAL | sizes[dcb.ByteSize - 5];
    if (dcb.Parity != kNoParity)
        t.cflag |= PARENB | (dcb.Parity == kOddParity ? PARODD : 0);
    if (dcb.StopBits != kOneStopBit)
        t.cflag |= CSTOPB;  // 1.5 stop bits is what a UART does with CSTOPB at 5 data bits
    // CRTSCTS covers both directions in one flag, so either CTS output flow or the RTS handshake
    // turns it on.
    const bool rtsCts = (dcb.Flags & kDcbOutxCtsFlow) || (dcb.Flags & kDcbRtsControlMask) == kDcbRtsControlHandshake;
    if (rtsCts)
        t.cflag |= CRTSCTS;
    t.iflag = (dcb.Parity != kNoParity ? INPCK : 0) | ((dcb.Flags & kDcbOutX) ? IXON : 0) |
              ((dcb.Flags & kDcbInX) ? IXOFF : 0);
    t.oflag = 0;
    t.lflag = 0;
    // With VMIN and VTIME both zero a read returns at once with whatever has arrived, which leaves
    // the timing to the caller.
    t.cc[VMIN] = 0;
    t.cc[VTIME] = 0;
    t.cc[VSTART] = static_cast<std::uint8_t>(dcb.XonChar);
    t.cc[VSTOP] = static_cast<std::uint8_t>(dcb.XoffChar);
    SetExactBitRate(t, dcb.BaudRate);
    // ApplyTermios reads the settings back and restores the old ones if the driver changed too
    // much. At 115200 the rate may be off by 3 percent, 3456: a driver that reports 112000 passes,
    // one that reports 110000 gives EINVAL.
    if (const int error = device_.ApplyTermios(t); error != 0)
        return error;

    const std::uint32_t rts = dcb.Flags & kDcbRtsControlMask;
    // Under the handshake the driver moves RTS itself, so it is not set by hand here.
    if (rts != kDcbRtsControlHandshake)
        if (const int error = ModemLine(fd_, rts ? TIOCMBIS : TIOCMBIC, TIOCM_RTS); error != 0)
            return error;
    if (const int error = ModemLine(fd_, (dcb.Flags & kDcbDtrControlMask) ? TIOCMBIS : TIOCMBIC, TIOCM_DTR); error != 0)
        return error;
    // Reached only when every step above succeeded, so GetCommState does not report a refused
    // block.
    dcb_ = dcb;
    return 0;
}

int PosixCommApi::GetCommTimeouts(CommTimeouts& timeouts)
{
    timeouts = timeouts_;
    return 0;
}

int PosixCommApi::SetCommTimeouts(const CommTimeouts& timeouts)
{
    // The component times its reads and writes itself; kept for GetCommTimeouts.
    timeouts_ = timeouts;
    return 0;
}

// A wait already asleep is not ended; it reads the new mask when its next event arrives.
int PosixCommApi::SetCommMask(std::uint32_t mask)
{
    eventMask_ = mask;
    return 0;
}

int PosixCommApi::EscapeCommFunction(std::uint32_t function)
{
    switch (function) {
    case kSetRts:
        return ModemLine(fd_, TIOCMBIS, TIOCM_RTS);
    case kClrRts:
        return ModemLine(fd_, TIOCMBIC, TIOCM_RTS);
    case kSetDtr:
        return ModemLine(fd_, TIOCMBIS, TIOCM_DTR);
    case kClrDtr:
        return ModemLine(fd_, TIOCMBIC, TIOCM_DTR);
    case kSetBreak:
        return ::ioctl(fd_, TIOCSBRK) == 0 || NotSupported(errno) ? 0 : errno;
    case kClrBreak:
        return ::ioctl(fd_, TIOCCBRK) == 0 || NotSupported(errno) ? 0 : errno;
    default:
        return EINVAL;
    }
}

// Returns a non-empty subset of eventMask_, or 0 when the wait was cancelled or epoll_wait failed.
std::uint32_t PosixCommApi::WaitCommEvent()
{
    for (;;) {
        // Two slots are enough: the set holds at most the eventfd and the device.
        epoll_event events[2];
        const int n = ::epoll_wait(epollFd_, events, 2, -1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return 0;
        std::uint32_t mask = 0;
        for (int i = 0; i < n; ++i) {
            // A cancel wins over device events of the same batch. Reading resets the eventfd's
            // count, so two CancelWait calls made before this point end one wait, not two.
            if (events[i].data.fd == wakeFd_) {
                std::uint64_t count = 0;
                (void)::read(wakeFd_, &count, sizeof count);
                return 0;
            }
            if (events[i].events & EPOLLIN)
                mask |= kEvRxChar;
            if (events[i].events & (EPOLLHUP | EPOLLERR)) {
                // The device is gone: from now on only a cancel ends the wait.
                ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd_, nullptr);
                deviceWatched_ = false;
            }
        }
        const long breaks = CollectLineErrors();
        if (breaks > 0)
            mask |= kEvBreak;
        {
            // The errors stay pending until ClearCommError takes them, so kEvErr comes back with
            // each later device event until then.
            std::lock_guard lock(errorLock_);
            if (pendingErrors_ & kCeReported)
                mask |= kEvErr;
        }
        // Events the caller did not ask for send the loop back to sleep instead of returning 0,
        // which would look like a cancel.
        mask &= eventMask_;
        if (mask != 0)
            return mask;
    }
}

// The eventfd keeps the count, so a cancel that comes before WaitCommEvent has started still ends
// that wait.
void PosixCommApi::CancelWait()
{
    const std::uint64_t one = 1;
    (void)::write(wakeFd_, &one, sizeof one);
}

bool PosixCommApi::ReadCounters(Counters& out) const
{
    serial_icounter_struct counts{};
    if (fd_ < 0 || ::ioctl(fd_, TIOCGICOUNT, &counts) != 0)
        return false;
    out = {counts.frame, counts.overrun, counts.parity, counts.brk, counts.buf_overrun};
    return true;
}

// Adds what changed since the last look to pendingErrors_ and returns the number of new breaks: a
// count going from 3 to 5 gives 2 and sets kCeBreak. The other counters are tested for inequality,
// so one that has wrapped around still registers.
long PosixCommApi::CollectLineErrors()
{
    std::lock_guard lock(errorLock_);
    Counters now;
    if (!countersSupported_ || !ReadCounters(now))
        return 0;
    if (now.frame != baseline_.frame)
        pendingErrors_ |= kCeFrame;
    if (now.overrun != baseline_.overrun)
        pendingErrors_ |= kCeOverrun;
    if (now.parity != baseline_.parity)
        pendingErrors_ |= kCeRxParity;
    if (now.bufOverrun != baseline_.bufOverrun)
        pendingErrors_ |= kCeRxOver;
    const long breaks = now.brk - baseline_.brk;
    if (breaks > 0)
        pendingErrors_ |= kCeBreak;
    baseline_ = now;
    return breaks;
}

std::uint32_t PosixCommApi::ClearCommError(CommStatus* status)
{
    // Picks up errors counted since the last wake-up, so the caller need not have a wait running
    // to learn of them.
    CollectLineErrors();
    std::uint32_t errors = 0;
    {
        std::lock_guard lock(errorLock_);
        errors = pendingErrors_;
        pendingErrors_ = 0;
    }
    if (status) {
        int in = 0, out = 0;
        // A queue length that cannot be read is reported as 0.
        status->cbInQue = ::ioctl(fd_, FIONREAD, &in) == 0 && in > 0 ? in : 0;
        status->cbOutQue = ::ioctl(fd_, TIOCOUTQ, &out) == 0 && out > 0 ? out : 0;
    }
    return errors;
}

long PosixCommApi::Read(void* buffer, std::size_t count, int* error)
{
    return Reported(ReadOnce(fd_, buffer, count), error);
}

long PosixCommApi::Write(const void* buffer, std::size_t count, int* error)
{
    return Reported(WriteOnce(fd_, buffer, count), error);
}

WaitResult PosixCommApi::WaitWritable(int timeoutMs)
{
    pollfd p{fd_, POLLOUT, 0};
    int n;
    do
        n = ::poll(&p, 1, timeoutMs);
    while (n < 0 && errno == EINTR);
    // A hung-up device never takes bytes again: the caller must stop waiting.
    if (n < 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
        return WaitResult::Failed;
    return n == 0 ? WaitResult::TimedOut : WaitResult::Ready;
}

int PosixCommApi::DrainOutput()
{
    // The kernel waits for the transmitter itself, bounded by what is queued at
    // the line's rate: the half-duplex modes that call this have no handshake
    // that could hold the output back.
    while (::tcdrain(fd_) != 0) {
        if (errno == EINTR)
            continue;
        return NotSupported(errno) ? 0 : errno;
    }
    return 0;
}

}  // namespace torvane::platform
