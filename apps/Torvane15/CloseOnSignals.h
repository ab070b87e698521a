#pragma once
// Ends the program the way a user does when it gets SIGTERM, SIGHUP or SIGINT:
// every window is closed, so the main window closes its port (which puts the
// line's settings back) and saves its settings before the event loop ends.
//
// The signal handler only writes to an eventfd; a socket notifier on the main
// thread does the closing, outside any signal context. A second signal of the
// same kind ends the program at once (the default action), in case closing
// hangs.
//
// Threads: make it on the main thread, after the application object, and keep
// it for the life of the event loop. One instance per program.
#include <QSocketNotifier>

#include <memory>

class CloseOnSignals {
public:
    // Throws std::system_error when the eventfd or a handler cannot be set up.
    CloseOnSignals();
    ~CloseOnSignals();
    CloseOnSignals(const CloseOnSignals&) = delete;
    CloseOnSignals& operator=(const CloseOnSignals&) = delete;

private:
    std::unique_ptr<QSocketNotifier> watch_;
};
