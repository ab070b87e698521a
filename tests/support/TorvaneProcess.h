#pragma once
// The torvane program run as a user runs it: a child process with its own
// stdout and stderr (stderr on a pipe, or on a pseudo-terminal to look like a
// terminal), optionally as another user, with a deadline after which it is
// killed and reported as hung.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <stdlib.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace torvane::cli::testing {

using namespace std::chrono_literals;

struct RunOptions {
    std::optional<uid_t> asUser{};  // uid and gid, no supplementary groups
    bool stderrOnTerminal = false;
    std::optional<std::string> stdoutFile{};  // instead of the pipe, e.g. /dev/full
    std::chrono::milliseconds deadline = 30s;
    std::optional<std::string> defaultPort{};  // TORVANE_PORT; never inherited from the test's environment
    bool inputPipe = false;  // standard input on a pipe the test writes (Type, EndInput); else /dev/null
};

struct Finished {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
    bool hung = false;
    std::chrono::milliseconds took{0};
};

class TorvaneProcess {
public:
    explicit TorvaneProcess(std::vector<std::string> args, const RunOptions& options = {})
        : start_(std::chrono::steady_clock::now())
    {
        args.insert(args.begin(), TORVANE_PROGRAM);
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        int err[2];
        if (options.stderrOnTerminal) {
            if (::openpty(&err[0], &err[1], nullptr, nullptr, nullptr) != 0)
                throw std::runtime_error("openpty");
            ::fcntl(err[0], F_SETFD, FD_CLOEXEC);
            ::fcntl(err[1], F_SETFD, FD_CLOEXEC);
        } else if (::pipe2(err, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe");
        }
        int in[2] = {-1, -1};
        if (options.inputPipe && ::pipe2(in, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0)
            Child(argv.data(), in[0], out[1], err[1], options);
        if (options.inputPipe) {
            ::close(in[0]);
            in_ = in[1];
        }
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~TorvaneProcess()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
        ::close(err_);
        EndInput();
    }
    TorvaneProcess(const TorvaneProcess&) = delete;
    TorvaneProcess& operator=(const TorvaneProcess&) = delete;

    // The next line of stdout, or nullopt when none comes in time.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = 10s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (const auto end = out_buffer_.find('\n'); end != std::string::npos) {
                std::string line = out_buffer_.substr(0, end);
                out_buffer_.erase(0, end + 1);
                finished_.out += line + "\n";
                return line;
            }
            if (outClosed_ || std::chrono::steady_clock::now() >= deadline)
                return std::nullopt;
            Pump(deadline);
        }
    }

    void Signal(int signal) { ::kill(pid_, signal); }

    // What a person types on standard input (RunOptions::inputPipe).
    void Type(const std::string& text)
    {
        if (in_ >= 0 && ::write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            throw std::runtime_error("write to standard input");
    }
    void EndInput()
    {
        if (in_ >= 0)
            ::close(in_);
        in_ = -1;
    }

    // Waits until stderr holds `text` `count` times in all; false when it does not in time.
    bool WaitForErr(const std::string& text, std::size_t count = 1, std::chrono::milliseconds timeout = 20s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            std::size_t seen = 0;
            for (auto at = finished_.err.find(text); at != std::string::npos; at = finished_.err.find(text, at + 1))
                ++seen;
            if (seen >= count)
                return true;
            if (errClosed_ || std::chrono::steady_clock::now() >= deadline)
                return false;
            Pump(deadline);
        }
    }
    const std::string& ErrSoFar() const { return finished_.err; }

    // Waits for the end, reading all output; kills the program at the deadline.
    Finished Finish(std::chrono::milliseconds timeout = 30s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while ((!outClosed_ || !errClosed_) && std::chrono::steady_clock::now() < deadline)
            Pump(deadline);
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                finished_.hung = true;
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            ::usleep(2000);
        }
        pid_ = -1;
        finished_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        finished_.out += out_buffer_;
        out_buffer_.clear();
        finished_.took =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
        return finished_;
    }

private:
    [[noreturn]] static void Child(char** argv, int in, int out, int err, const RunOptions& options)
    {
        const int input = in >= 0 ? in : ::open("/dev/null", O_RDONLY);
        ::dup2(input, STDIN_FILENO);
        ::dup2(options.stdoutFile ? ::open(options.stdoutFile->c_str(), O_WRONLY) : out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::unsetenv("TORVANE_PORT");
        if (options.defaultPort)
            ::setenv("TORVANE_PORT", options.defaultPort->c_str(), 1);
        if (options.asUser) {
            // Opened before the uid changes: the build tree may lie in a
            // folder the other user cannot enter (a private temporary clone).
            const int program = ::open(argv[0], O_RDONLY | O_CLOEXEC);
            const uid_t user = *options.asUser;
            if (program < 0 || ::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 ||
                ::setresuid(user, user, user) != 0)
                ::_exit(126);
            ::fexecve(program, argv, environ);
            ::_exit(127);
        }
        ::execv(argv[0], argv);
        ::_exit(127);
    }

    // Reads what has come on stdout and stderr, waiting until `deadline`.
    void Pump(std::chrono::steady_clock::time_point deadline)
    {
        pollfd fds[2] = {{outClosed_ ? -1 : out_, POLLIN, 0}, {errClosed_ ? -1 : err_, POLLIN, 0}};
        const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (::poll(fds, 2, static_cast<int>(std::max<long long>(0, std::min<long long>(left.count(), 100)))) <= 0)
            return;
        char buffer[4096];
        if (fds[0].revents != 0) {
            const ssize_t n = ::read(out_, buffer, sizeof buffer);
            if (n > 0)
                out_buffer_.append(buffer, static_cast<std::size_t>(n));
            else
                outClosed_ = true;
        }
        if (fds[1].revents != 0) {
            const ssize_t n = ::read(err_, buffer, sizeof buffer);
            if (n > 0)
                finished_.err.append(buffer, static_cast<std::size_t>(n));
            else
                errClosed_ = true;  // a pipe's end, or EIO once a terminal's last writer is gone
        }
    }

    std::chrono::steady_clock::time_point start_;
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
    bool outClosed_ = false;
    bool errClosed_ = false;
    std::string out_buffer_;
    Finished finished_;
};

inline Finished RunTorvane(const std::vector<std::string>& args, const RunOptions& options = {})
{
    return TorvaneProcess(args, options).Finish(options.deadline);
}

}  // namespace torvane::cli::testing
