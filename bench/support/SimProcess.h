#pragma once
// torvane-sim in a process of its own on "COM9" of a private port-map
// directory, so the CPU time a benchmark measures is the host side's only.
// Started with the given options; stopped with SIGTERM when destroyed.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace torvane::bench {

class SimProcess {
public:
    SimProcess(const std::filesystem::path& directory, const std::vector<std::string>& options)
    {
        int out[2];
        if (::pipe(out) != 0)
            throw std::runtime_error("no pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            std::vector<std::string> words{TORVANE_SIM_PROGRAM, "--dir", directory.string(), "--port", "COM9"};
            words.insert(words.end(), options.begin(), options.end());
            std::vector<char*> args;
            for (std::string& word : words)
                args.push_back(word.data());
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(out[1]);
        stdout_ = ::fdopen(out[0], "r");
        char line[512] = {};
        const std::string text = std::fgets(line, sizeof line, stdout_) ? line : "";
        const auto arrow = text.find("-> ");
        if (arrow == std::string::npos)
            throw std::runtime_error("torvane-sim did not start: " + text);
        device_ = text.substr(arrow + 3, text.find_last_not_of("\r\n") - arrow - 2);
    }
    ~SimProcess()
    {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        std::fclose(stdout_);
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    const std::string& Device() const { return device_; }

private:
    pid_t pid_ = -1;
    FILE* stdout_ = nullptr;
    std::string device_;
};

}  // namespace torvane::bench
