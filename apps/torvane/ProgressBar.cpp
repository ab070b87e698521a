/*
 * Redraws a single line on stderr in place, and remembers whether it is drawn so that Suspend and
 * the destructor clear only a bar that is there.
 */
#include "ProgressBar.h"

#include <unistd.h>

#include <cstdio>

#include "files/PrintableText.h"

namespace torvane::cli {

namespace {
constexpr std::size_t kWidth = 30;
}

ProgressBar::ProgressBar() : shown_(::isatty(STDERR_FILENO) == 1) {}

ProgressBar::~ProgressBar() { Suspend(); }

void ProgressBar::Update(std::size_t done, std::size_t total, const std::string& label)
{
    if (!shown_ || total == 0)
        return;
    // done must not exceed total, or the unsigned count of dots would wrap. 5 of 12 gives 12 marks
    // and 18 dots.
    const std::size_t filled = done * kWidth / total;
    const std::string bar = std::string(filled, '#') + std::string(kWidth - filled, '.');
    std::fprintf(stderr, "\r[%s] %zu/%zu %s\x1b[K", bar.c_str(), done, total, files::Printable(label).c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressBar::Suspend()
{
    if (!drawn_)
        return;
    std::fprintf(stderr, "\r\x1b[K");
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace torvane::cli
