/*
 * Carries the library's conversation with a person: text goes to stderr and replies are lines read
 * from standard input. AwaitEnter and EnterCame both read through NextReply, which keeps unread
 * input in pending_ from one call to the next. ShowRanges either redraws a table in place or
 * reports changed ranges one by one, as chosen once in the constructor. Whatever else is printed
 * must call EndTable first, or the next redraw would move up over it.
 */
#include "PersonOnTerminal.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "Interruption.h"
#include "RobotText.h"
#include "files/PrintableText.h"

namespace torvane::cli {
namespace {

// The longest one wait lasts before AwaitEnter looks for an interruption again.
constexpr int kPromptPollMs = 100;
// A line longer than this without Enter is no reply; it is dropped as it comes.
constexpr std::size_t kLongestInput = 4096;

void ToPerson(const std::string& text) { std::fprintf(stderr, "%s\n", files::Printable(text).c_str()); }

}  // namespace

PersonOnTerminal::PersonOnTerminal(Output& output)
    : output_(output), table_(!output.IsJson() && ::isatty(STDERR_FILENO) == 1)
{}

bool PersonOnTerminal::PersonThere() { return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1; }

void PersonOnTerminal::Tell(const std::string& line)
{
    EndTable();
    ToPerson(line);
}

torvane::Reply PersonOnTerminal::AwaitEnter(const std::string& prompt)
{
    EndTable();
    ToPerson(prompt);
    for (;;) {
        if (const auto reply = NextReply(kPromptPollMs))
            return *reply;
        if (Interrupted())
            return torvane::Reply::Enter;
    }
}

std::optional<torvane::Reply> PersonOnTerminal::EnterCame() { return NextReply(0); }

// Takes one reply, looking at kept input before the terminal. Each newline is one Enter, so two
// that arrive together answer two calls, and lines read before the input ended still count.
std::optional<torvane::Reply> PersonOnTerminal::NextReply(int waitMs)
{
    for (;;) {
        if (const auto newline = pending_.find('\n'); newline != std::string::npos) {
            pending_.erase(0, newline + 1);
            return torvane::Reply::Enter;
        }
        if (inputEnded_)
            return torvane::Reply::InputEnded;
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&input, 1, waitMs);
        // A signal ends the wait without a reply, so that AwaitEnter can check for the
        // interruption at once.
        if (ready < 0 && errno == EINTR)
            return std::nullopt;
        if (ready == 0)
            return std::nullopt;
        char buffer[512];
        const ssize_t got = ready < 0 ? -1 : ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            return std::nullopt;
        // End of input and any other error count alike as the end, and the flag makes it last for
        // later calls.
        if (got <= 0) {
            inputEnded_ = true;
            continue;
        }
        pending_.append(buffer, static_cast<std::size_t>(got));
        if (pending_.size() > kLongestInput && pending_.find('\n') == std::string::npos)
            pending_.clear();
        // Once something has come, the next round only takes what is already there, so input
        // without a newline does not start the wait anew.
        waitMs = 0;
    }
}

void PersonOnTerminal::ShowRanges(const std::vector<torvane::RangeRow>& rows)
{
    if (table_) {
        // Moves up over the rows and the header, 7 lines for 6 rows, and then clears to the end of
        // the screen. With no table drawn it starts where the cursor is.
        std::string text = tableRows_ == 0 ? "" : "\033[" + std::to_string(tableRows_ + 1) + "F";
        text += "\033[J" + Padded("joint", 20) + Padded("angle", 10) + Padded("low", 10) + "high\n";
        for (const torvane::RangeRow& row : rows)
            text += Padded(files::Printable(row.joint), 20) + Padded(DegreesText(row.degrees), 10) +
                    Padded(DegreesText(row.lowDegrees), 10) + DegreesText(row.highDegrees) + "\n";
        std::fputs(text.c_str(), stderr);
        tableRows_ = rows.size();
        return;
    }
    for (const torvane::RangeRow& row : rows) {
        const std::pair<int, int> range{row.low, row.high};
        const auto shown = shownRanges_.find(row.joint);
        // Only a changed low or high is reported; a joint that moves within its known range prints
        // nothing.
        if (shown != shownRanges_.end() && shown->second == range)
            continue;
        shownRanges_[row.joint] = range;
        if (output_.IsJson())
            output_.Result({{"joint", row.joint},
                            {"position", row.position},
                            {"degrees", row.degrees},
                            {"low", row.low},
                            {"high", row.high},
                            {"low_deg", row.lowDegrees},
                            {"high_deg", row.highDegrees}},
                           "");
        else
            ToPerson(row.joint + ": " + DegreesText(row.degrees) + ", range " + DegreesText(row.lowDegrees) + " .. " +
                     DegreesText(row.highDegrees));
    }
}

void PersonOnTerminal::EndTable() { tableRows_ = 0; }

}  // namespace torvane::cli
