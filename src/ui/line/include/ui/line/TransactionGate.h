#pragma once
// TransactionGate: the window's one way onto the servo line. Every servo
// operation of the window, and of any tool window built beside it, runs
// through here, so whatever the event loop runs while a transaction waits,
// the line carries one transaction at a time:
//  - input held back: while a transaction waits for its answer the event loop
//    runs paints, timers and the serial component's notifications, while Qt
//    holds clicks and keys back; they are replayed once the wait is over;
//  - nested operations refused: an operation asked for while another runs
//    (by a timer, or by any handler the event loop runs during a wait) gets
//    the result a busy line gives (Status::Busy) and sends nothing;
//  - timer ticks skipped: Tick runs its operation only when none runs;
//  - the disabled window: WithWindowDisabled runs work with the whole window
//    disabled; input made meanwhile is dropped, not replayed.
// A slider drag's own rule (a drag step dropped while another drag's step
// runs) is the window's, in SliderDrag.h; whether a transaction waits is the
// line's own knowledge (Transactor::InExchange), not kept twice here.
// The gate listens to the line: `showTransaction` hears when each
// transaction starts and ends (the window's "[com]" caption), and monitors
// added with AddListener see every transaction.
//
// Time-outs: every read of the line waits the serial component's receive
// time-out (TimeOutReceive), which the gate gives the line's rules before
// each operation (also after an operation that chose other rules for itself,
// as the scan tool does); there is one attempt, and a block read is two
// transactions.
// Errors: a bit rate the device refuses is raised after the operation as the
// component's ECommError (CommXPort.h), for the window to show.
// Threads: the window's main thread only.
// Ownership: borrows the component and the added listeners,
// which must outlive the gate; owns the port adapter and the session.
#include <QWidget>

#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

#include "servo/LineListener.h"
#include "servo/session/ServoSession.h"
#include "ui/line/CommXPort.h"
#include "ui/line/DisabledWindow.h"

namespace torvane::ui {

// The result a busy line gives for an operation of the session.
template <class Result>
Result RefusedAsBusy()
{
    Result refused{};
    if constexpr (std::is_same_v<Result, servo::Status>) {
        refused = servo::Status::Busy;
    } else if constexpr (std::is_same_v<Result, session::Detection>) {
        refused.reading.status = servo::Status::Busy;
    } else {
        if constexpr (std::is_same_v<Result, session::BlockWrite>)
            refused.outcome = session::WriteOutcome::ReadFailed;
        refused.status = servo::Status::Busy;
    }
    return refused;
}

class TransactionGate final : private servo::LineListener {
public:
    using ShowTransaction = std::function<void(bool running)>;

    TransactionGate(comm::TCommX& comm, ShowTransaction showTransaction, servo::Pause pause = servo::SleepPause);
    ~TransactionGate() override;
    TransactionGate(const TransactionGate&) = delete;
    TransactionGate& operator=(const TransactionGate&) = delete;

    // Runs `operation(session)` unless an operation runs already.
    template <class Operation>
    auto Run(Operation&& operation) -> std::invoke_result_t<Operation, session::ServoSession&>;
    // A timer's operation: skipped (nothing) while another runs.
    template <class Operation>
    auto Tick(Operation&& operation) -> std::optional<std::invoke_result_t<Operation, session::ServoSession&>>;
    template <class Work>
    void WithWindowDisabled(QWidget& window, Work&& work);

    // An operation runs (it may be between two of its transactions).
    bool OperationRuns() const { return operationRuns_; }
    // A transaction waits for its answer.
    bool InTransaction() const { return session_.Line().InExchange(); }
    // The window's port is open (a tool checks before it starts its work).
    bool PortOpen() const { return port_.IsOpen(); }

    void AddListener(servo::LineListener& listener);
    void RemoveListener(servo::LineListener& listener);

private:
    // An operation's life: the line's rules set first, the flag cleared on
    // every way out.
    class RunningOperation {
    public:
        explicit RunningOperation(TransactionGate& gate);
        ~RunningOperation();
        RunningOperation(const RunningOperation&) = delete;
        RunningOperation& operator=(const RunningOperation&) = delete;

    private:
        TransactionGate& gate_;
    };

    void TransactionStarted(const servo::TransactionStart& start) override;
    void TransactionFinished(const servo::TransactionRecord& record) override;
    void BlockRefused(const servo::GuardRefusal& refusal) override;

    CommXPort port_;
    session::ServoSession session_;
    ShowTransaction showTransaction_;
    std::vector<servo::LineListener*> listeners_;
    bool operationRuns_ = false;
};

template <class Operation>
auto TransactionGate::Run(Operation&& operation) -> std::invoke_result_t<Operation, session::ServoSession&>
{
    using Result = std::invoke_result_t<Operation, session::ServoSession&>;
    if (operationRuns_)
        return RefusedAsBusy<Result>();
    Result result = [&] {
        const RunningOperation running(*this);
        return operation(session_);
    }();
    port_.RaiseRefusal();
    return result;
}

template <class Operation>
auto TransactionGate::Tick(Operation&& operation)
        -> std::optional<std::invoke_result_t<Operation, session::ServoSession&>>
{
    if (operationRuns_)
        return std::nullopt;
    return Run(std::forward<Operation>(operation));
}

template <class Work>
void TransactionGate::WithWindowDisabled(QWidget& window, Work&& work)
{
    const DisabledWindow disabled(window);
    work();
}

}  // namespace torvane::ui
