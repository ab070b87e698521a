#include "Interruption.h"

#include <signal.h>

#include <atomic>

namespace torvane::cli {
namespace {

std::atomic<bool> interrupted{false};

void Note(int) { interrupted.store(true); }

}  // namespace

void CatchInterruptions()
{
    struct sigaction action {};
    action.sa_handler = Note;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a sleep between follow ticks wakes at once. SA_RESETHAND:
    // a second Ctrl+C ends the program at once, whatever it waits for.
    action.sa_flags = SA_RESETHAND;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}

bool Interrupted() { return interrupted.load(); }

}  // namespace torvane::cli
