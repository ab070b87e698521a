#pragma once
// Test helpers: a pseudo-terminal whose slave is linked as COMn in a private
// port-map directory (the master side plays the line), and an event-loop
// wait with a hang guard.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <filesystem>
#include <functional>
#include <string>

namespace torvane::comm::test {

class PtyLine {
public:
    explicit PtyLine(int portNo = 7);
    ~PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    int Master() const { return master_; }
    int PortNo() const { return portNo_; }
    const std::filesystem::path& PortMapDirectory() const { return directory_; }
    const std::string& SlavePath() const { return slavePath_; }

    void Send(const std::string& bytes);
    // Reads until count bytes came or 5 s passed.
    std::string Receive(std::size_t count);
    void CloseMaster();

private:
    int master_ = -1;
    int portNo_;
    std::filesystem::path directory_;
    std::string slavePath_;
};

// Runs the event loop until the condition holds; false after 5 s.
bool ProcessEventsUntil(const std::function<bool()>& condition);
// Runs the event loop for about this long (to show that nothing happens).
void ProcessEventsFor(int ms);

}  // namespace torvane::comm::test
