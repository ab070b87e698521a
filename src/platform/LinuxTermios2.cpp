/*
 * Moves terminal settings between the kernel's termios2 and KernelTermios, which can hold a bit
 * rate as a plain number. To change the rate, read the settings, call SetExactBitRate on the copy
 * and write it back; until then the device is unaffected.
 */
#include "platform/LinuxTermios2.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

namespace torvane::platform {

// The memcpy calls below rely on both control character arrays having the same size.
static_assert(sizeof(KernelTermios::cc) == sizeof(termios2::c_cc));
static_assert(BOTHER == kBother && CBAUD == kCbaudMask && IBSHIFT == kCibaudShift);

int GetKernelTermios(int fd, KernelTermios& out)
{
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0)
        return errno;
    out.iflag = t.c_iflag;
    out.oflag = t.c_oflag;
    out.cflag = t.c_cflag;
    out.lflag = t.c_lflag;
    out.line = t.c_line;
    std::memcpy(out.cc, t.c_cc, sizeof out.cc);
    out.ispeed = t.c_ispeed;
    out.ospeed = t.c_ospeed;
    return 0;
}

int SetKernelTermios(int fd, const KernelTermios& in)
{
    termios2 t{};
    t.c_iflag = in.iflag;
    t.c_oflag = in.oflag;
    t.c_cflag = in.cflag;
    t.c_lflag = in.lflag;
    t.c_line = in.line;
    std::memcpy(t.c_cc, in.cc, sizeof in.cc);
    t.c_ispeed = in.ispeed;
    t.c_ospeed = in.ospeed;
    return ::ioctl(fd, TCSETS2, &t) == 0 ? 0 : errno;
}

void SetExactBitRate(KernelTermios& t, std::uint32_t bitsPerSecond)
{
    // The old speed codes for output and input must be cleared first, or their bits would mix with
    // the new ones. BOTHER then makes the kernel take the numeric fields, so 250000 needs no speed
    // constant.
    t.cflag &= ~(kCbaudMask | (kCbaudMask << kCibaudShift));
    t.cflag |= kBother | (kBother << kCibaudShift);
    t.ispeed = bitsPerSecond;
    t.ospeed = bitsPerSecond;
}

}  // namespace torvane::platform
