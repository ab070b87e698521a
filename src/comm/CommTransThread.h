#pragma once
// TCommTransThread: the transmit worker of an open port. Write hands it
// blocks; it writes them in order, raises or lowers RTS around each burst in
// the half-duplex modes, and releases every block it is given (written or
// not) so the component's pending counters come back to 0.
//
// A burst is the run of blocks found queued after one wake-up; blocks posted
// meanwhile join it. In the half-duplex modes the burst ends only once the
// device has sent its last byte (drained), then one CharDelay later RTS turns. While AbortWrites is set, or once Stop was called,
// blocks are released without being written.
// Threads: Start/Post/Stop and the setters on the main thread; the worker
// runs its own std::thread, which Stop joins. A device write gives up after
// the write time-out (0 = no limit); what is left of that block is not sent.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace torvane::comm {

class TCustomCommX;
class CommNotifier;

class TCommTransThread {
public:
    TCommTransThread(TCustomCommX& comm, std::shared_ptr<CommNotifier> notifier);
    ~TCommTransThread();
    TCommTransThread(const TCommTransThread&) = delete;
    TCommTransThread& operator=(const TCommTransThread&) = delete;

    void Start();
    // False once the worker is stopping: the block was not taken.
    bool Post(std::vector<std::uint8_t> block);
    // Tells the worker to end, releases what is queued and joins it.
    void Stop();

    void SetAbortWrites(bool value) { abortWrites_ = value; }
    bool AbortWrites() const { return abortWrites_; }
    void SetCharDelay(int ms) { charDelay_ = ms; }
    int CharDelay() const { return charDelay_; }
    void SetWriteTimeout(int ms) { writeTimeout_ = ms; }

private:
    void Execute();
    void WriteBlock(const std::vector<std::uint8_t>& block);
    void BurstStart();
    void BurstEnd();
    void SleepUnlessStopped(int ms);
    void ReportLineErrors();
    bool Skipping() const { return abortWrites_ || terminated_; }

    TCustomCommX& comm_;
    std::shared_ptr<CommNotifier> notifier_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::vector<std::uint8_t>> queue_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> abortWrites_{false};
    std::atomic<int> charDelay_{0};
    std::atomic<int> writeTimeout_{0};
};

}  // namespace torvane::comm
