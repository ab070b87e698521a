/*
 * Wraps each servo operation in a RunningOperation that sets the busy flag and the line rules, and
 * passes the line's events on to the caption callback and the added listeners. The gate is the
 * line's single listener from the end of its constructor until its destructor begins.
 */
#include "ui/line/TransactionGate.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "comm/CommX.h"
#include "comm/EventLoopWaitHook.h"

namespace torvane::ui {

TransactionGate::TransactionGate(comm::TCommX& comm, ShowTransaction showTransaction, servo::Pause pause)
    : port_(comm),
      session_(port_, servo::LineRules::Window(port_.ReceiveTimeout()), std::move(pause)),
      showTransaction_(std::move(showTransaction))
{
    // While a transaction waits, paints, timers and the workers' notifications
    // run; clicks and keys are held back by Qt, and replayed when the wait is
    // over (the hook wakes the event dispatcher then).
    comm.SetWaitHook(std::make_shared<comm::EventLoopWaitHook>(QEventLoop::ExcludeUserInputEvents));
    session_.Line().SetListener(this);
}

// Detaches first, because listeners_ and showTransaction_ are destroyed before session_ and must
// not be reached by a late event.
TransactionGate::~TransactionGate() { session_.Line().SetListener(nullptr); }

TransactionGate::RunningOperation::RunningOperation(TransactionGate& gate) : gate_(gate)
{
    gate_.operationRuns_ = true;
    servo::Transactor& line = gate_.session_.Line();
    const servo::LineRules& rules = line.Rules();
    // Rules are replaced only if the style or the time-out differs, so a changed component
    // time-out takes effect with the next operation.
    if (rules.style != servo::LineStyle::Window || rules.receiveTimeout != gate_.port_.ReceiveTimeout())
        line.SetRules(servo::LineRules::Window(gate_.port_.ReceiveTimeout()));
}

TransactionGate::RunningOperation::~RunningOperation() { gate_.operationRuns_ = false; }

void TransactionGate::AddListener(servo::LineListener& listener) { listeners_.push_back(&listener); }

void TransactionGate::RemoveListener(servo::LineListener& listener)
{
    // Removes every entry for this listener, so one added twice is gone after one call; an unknown
    // one changes nothing.
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), &listener), listeners_.end());
}

void TransactionGate::TransactionStarted(const servo::TransactionStart& start)
{
    if (showTransaction_)
        showTransaction_(true);
    // Iterates over a copy, so a listener may add or remove listeners while it is called. One
    // removed during the round is still called and must live until the round ends.
    for (servo::LineListener* listener : std::vector(listeners_))
        listener->TransactionStarted(start);
}

void TransactionGate::TransactionFinished(const servo::TransactionRecord& record)
{
    if (showTransaction_)
        showTransaction_(false);
    for (servo::LineListener* listener : std::vector(listeners_))
        listener->TransactionFinished(record);
}

void TransactionGate::BlockRefused(const servo::GuardRefusal& refusal)
{
    for (servo::LineListener* listener : std::vector(listeners_))
        listener->BlockRefused(refusal);
}

}  // namespace torvane::ui
