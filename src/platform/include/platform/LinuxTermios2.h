#pragma once
// Access to the kernel's termios2 (any bit rate through BOTHER).
//
// <linux/termios.h> clashes with glibc's <termios.h>, so only
// LinuxTermios2.cpp includes the kernel header; everyone else uses this
// mirror. The c_cflag bits (CS8, PARENB, CSTOPB, ...) have the same values
// as glibc's, so callers may use glibc's names for them.
#include <cstdint>

namespace torvane::platform {

struct KernelTermios {
    std::uint32_t iflag = 0;
    std::uint32_t oflag = 0;
    std::uint32_t cflag = 0;
    std::uint32_t lflag = 0;
    std::uint8_t line = 0;
    std::uint8_t cc[19] = {};
    std::uint32_t ispeed = 0;
    std::uint32_t ospeed = 0;
};

// c_cflag speed field and the "other rate" code that makes ispeed/ospeed count.
constexpr std::uint32_t kCbaudMask = 0010017;
constexpr std::uint32_t kBother = 0010000;
constexpr std::uint32_t kCibaudShift = 16;

// Both return 0 on success or the errno of the failed ioctl.
int GetKernelTermios(int fd, KernelTermios& out);
int SetKernelTermios(int fd, const KernelTermios& in);

// Puts an exact bit rate into both directions (BOTHER); other fields unchanged.
void SetExactBitRate(KernelTermios& t, std::uint32_t bitsPerSecond);

}  // namespace torvane::platform
