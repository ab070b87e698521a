#pragma once
// RecordingCommApi: a CommApi that plays the device in memory and records
// every call, for tests that must see the exact control words, buffer sizes,
// time-outs and escape functions the component programs, and for events a
// pseudo-terminal cannot produce (breaks, line errors).
//
// Threads: every member is safe to call from any thread.
// Bytes fed with Feed are what Read returns; bytes written are collected.
// ReadableDescriptor is a real descriptor (an eventfd) that polls readable
// exactly while fed bytes wait, so the component's waits run as on a device.
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/CommApi.h"

namespace torvane::platform {

class RecordingCommApi : public CommApi {
public:
    RecordingCommApi();
    ~RecordingCommApi() override;
    RecordingCommApi(const RecordingCommApi&) = delete;
    RecordingCommApi& operator=(const RecordingCommApi&) = delete;

    struct Call {
        std::string name;  // "SetupComm", "PurgeComm", "SetCommState", ...
        std::uint64_t a = 0;  // first argument (flags, sizes, function code)
        std::uint64_t b = 0;  // second argument where there is one
        bool operator==(const Call&) const = default;
    };

    // Test side.
    std::vector<Call> Calls() const;
    std::vector<DeviceControlBlock> CommStates() const;  // every SetCommState, in order
    CommTimeouts Timeouts() const;
    std::string Written() const;
    std::string OpenedPath() const;
    // Forgets the calls, states and written bytes seen so far.
    void ClearCalls();
    // Every later call of that name fails with the errno (0 ends it); "Read"
    // too, and "WaitCommEvent", which then returns 0 at once.
    void Fail(const std::string& callName, int error);
    // How often the receive worker's event wait was entered.
    int WaitCommEventCalls() const;
    // Runs inside every later successful Open (the component has resolved the
    // device and made its own descriptors by then); it must not call the fake.
    void DuringOpen(std::function<void()> action);
    void Feed(const std::string& bytes);
    // While held, the device takes no bytes (a stalled line).
    void HoldWrites(bool held);
    // Wakes the event wait with this mask; the errors come back from ClearCommError.
    void InjectEvent(std::uint32_t mask, std::uint32_t lineErrors);

    // CommApi.
    int Open(const std::string& devicePath) override;
    void Close() override;
    int Handle() const override;
    int SetupComm(std::int32_t inQueue, std::int32_t outQueue) override;
    int PurgeComm(std::uint32_t flags) override;
    int GetCommState(DeviceControlBlock& dcb) override;
    int SetCommState(const DeviceControlBlock& dcb) override;
    int GetCommTimeouts(CommTimeouts& timeouts) override;
    int SetCommTimeouts(const CommTimeouts& timeouts) override;
    int SetCommMask(std::uint32_t mask) override;
    int EscapeCommFunction(std::uint32_t function) override;
    std::uint32_t WaitCommEvent() override;
    void CancelWait() override;
    std::uint32_t ClearCommError(CommStatus* status) override;
    long Read(void* buffer, std::size_t count, int* error) override;
    long Write(const void* buffer, std::size_t count, int* error) override;
    int ReadableDescriptor() const override;
    WaitResult WaitWritable(int timeoutMs) override;
    int DrainOutput() override;

private:
    int Record(const std::string& name, std::uint64_t a = 0, std::uint64_t b = 0);
    int FailureOf(const std::string& name) const;
    // Makes the readable descriptor match whether fed bytes wait (mutex held).
    void UpdateReadable();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Call> calls_;
    std::vector<DeviceControlBlock> states_;
    std::map<std::string, int> failures_;
    DeviceControlBlock dcb_;
    CommTimeouts timeouts_;
    std::string path_;
    bool open_ = false;
    std::string inbound_;
    std::string written_;
    std::uint32_t pendingMask_ = 0;
    std::uint32_t lineErrors_ = 0;
    bool cancelled_ = false;
    bool writesHeld_ = false;
    int waitCommEventCalls_ = 0;
    std::function<void()> duringOpen_;
    int readableFd_ = -1;
    bool readableSignalled_ = false;
};

}  // namespace torvane::platform
