#pragma once
// A one-line progress bar on stderr, drawn only when stderr is a terminal
// (never into a pipe or a log file). Results printed while it shows go
// through Suspend, so no line is mixed with the bar. The label may hold names
// from files: it is shown escaped (files::Printable).
// Threads: the main thread only.
#include <cstddef>
#include <string>

namespace torvane::cli {

class ProgressBar {
public:
    ProgressBar();
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    bool Shown() const { return shown_; }
    void Update(std::size_t done, std::size_t total, const std::string& label);
    // Clears the bar; the next Update draws it again.
    void Suspend();

private:
    bool shown_;
    bool drawn_ = false;
};

}  // namespace torvane::cli
