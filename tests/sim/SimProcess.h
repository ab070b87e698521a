#pragma once
// torvane-sim run as a child process, as a test (or a person) runs it: its
// standard input on a pipe the test writes control lines to, its standard
// output and error on pipes the test reads line by line. Killed at the end.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace torvane::sim::test {

using namespace std::chrono_literals;

class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> args)
    {
        args.insert(args.begin(), TORVANE_SIM_PROGRAM);
        int in[2], out[2], err[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start " + args[0]);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        in_ = in[1];
        out_ = out[0];
        err_ = err[0];
    }
    ~SimProcess()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        CloseInput();
        ::close(out_);
        ::close(err_);
    }

    // Writes `text` to its standard input (a control line needs its newline).
    void Send(const std::string& text)
    {
        ::signal(SIGPIPE, SIG_IGN);  // a servo that has ended fails the write, not the test program
        if (::write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            throw std::runtime_error("cannot write to torvane-sim's standard input");
    }
    void CloseInput()
    {
        if (in_ >= 0)
            ::close(in_);
        in_ = -1;
    }

    // The next line of standard output, or "" when none comes in time.
    std::string ReadLine(std::chrono::milliseconds timeout = 5000ms) { return Line(out_, outBuffer_, timeout); }
    std::string ReadAllErrors(std::chrono::milliseconds timeout = 5000ms)
    {
        std::string all, line;
        while (!(line = Line(err_, errBuffer_, timeout)).empty())
            all += line + "\n";
        return all;
    }

    // Exit status, or -1 when it has not ended within the time given.
    int Wait(std::chrono::milliseconds timeout = 5000ms)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return -1;
            ::usleep(10000);
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    void Signal(int signal) { ::kill(pid_, signal); }
    // As a reader of its standard output that goes away.
    void CloseOutput()
    {
        ::close(out_);
        out_ = -1;
    }
    std::string ReadErrorLine(std::chrono::milliseconds timeout = 5000ms) { return Line(err_, errBuffer_, timeout); }
    // The most memory it has held so far (VmHWM), in KiB.
    long PeakMemoryKiB() const
    {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string key;
        long value = -1;
        while (status >> key)
            if (key == "VmHWM:" && status >> value)
                break;
        return value;
    }

private:
    static std::string Line(int fd, std::string& buffer, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (buffer.find('\n') == std::string::npos) {
            const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return {};
            char chunk[512];
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n <= 0)
                break;
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
        const auto end = buffer.find('\n');
        std::string line = buffer.substr(0, end);
        buffer.erase(0, end == std::string::npos ? buffer.size() : end + 1);
        return line;
    }

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string outBuffer_, errBuffer_;
};

// Reads the start line "torvane-sim: COMn -> /dev/pts/N"; the link it names.
inline std::filesystem::path LinkOf(SimProcess& sim, const std::filesystem::path& directory)
{
    const std::string start = sim.ReadLine();
    const std::string prefix = "torvane-sim: ";
    const auto at = start.find(" -> ");
    if (start.rfind(prefix, 0) != 0 || at == std::string::npos)
        throw std::runtime_error("no start line: " + start);
    return directory / start.substr(prefix.size(), at - prefix.size());
}

}  // namespace torvane::sim::test
