/*
 * Turns the first termination signal into an ordinary close of the Qt windows. The handler adds to
 * an eventfd, the socket notifier wakes the event loop, and its slot closes the windows and quits.
 * The descriptor and the saved actions are file-wide because a signal handler gets no object
 * pointer, so two instances would overwrite each other's state.
 */
#include "CloseOnSignals.h"

#include <QApplication>

#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

// Written by the handler, read on the main thread.
int signalFd = -1;
struct sigaction previous[kSignalCount];
bool installed[kSignalCount] = {};

void OnSignal(int)
{
    // write() may change errno, and the interrupted code may be about to read its own.
    const int savedErrno = errno;
    const std::uint64_t one = 1;
    (void)::write(signalFd, &one, sizeof one);
    errno = savedErrno;
}

}  // namespace

CloseOnSignals::CloseOnSignals()
{
    signalFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (signalFd < 0)
        throw std::system_error(errno, std::generic_category(), "cannot watch for signals (eventfd)");
    watch_ = std::make_unique<QSocketNotifier>(signalFd, QSocketNotifier::Read);
    QObject::connect(watch_.get(), &QSocketNotifier::activated, [] {
        std::uint64_t count = 0;
        (void)::read(signalFd, &count, sizeof count);
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int i = 0; i < kSignalCount; ++i) {
        // A signal the starter chose to ignore (nohup, a background job) stays ignored.
        if (::sigaction(kSignals[i], nullptr, &previous[i]) != 0 || previous[i].sa_handler == SIG_IGN)
            continue;
        installed[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
    }
}

CloseOnSignals::~CloseOnSignals()
{
    // The old actions go back first: once the descriptor is closed, a late signal would write to a
    // stale number.
    for (int i = 0; i < kSignalCount; ++i)
        if (installed[i])
            ::sigaction(kSignals[i], &previous[i], nullptr);
    watch_.reset();
    ::close(signalFd);
    signalFd = -1;
}
