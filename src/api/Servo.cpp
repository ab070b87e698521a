/*
 * Carries out the calls on one servo, which is addressed by its id and bit rate on a shared line.
 * Arguments are checked first, then the call takes the line, runs one exchange or task on its
 * session, and turns a bad outcome into an exception. Set and both forms of Load meet in Program,
 * the single path for writing parameter values. The object's id and rate change only after a
 * change on the servo has succeeded, so after an exception it still uses the address it had.
 */
#include <cmath>
#include <cstdint>

#include "Checks.h"
#include "Conversions.h"
#include "LineImpl.h"
#include "Throw.h"
#include "files/FileBytes.h"
#include "servo/Frames.h"
#include "servo/session/FailureWords.h"
#include "servo/tasks/IdChange.h"
#include "servo/tasks/LimitedMove.h"
#include "servo/tasks/ParameterChanges.h"
#include "servo/tasks/ParameterFileTransfer.h"
#include "servo/tasks/RateChange.h"
#include "torvane/Line.hpp"

namespace torvane {
namespace {

using servo::ParameterBlock;

using servo::Status;

// Both blocks are dereferenced, so the write must have passed CheckBlockWrite first, as it does in
// Program.
Changes ChangesOf(const session::BlockWrite& write)
{
    Changes changes;
    for (const tasks::ParameterChange& change : tasks::ChangesBetween(*write.before, *write.after))
        changes[std::string(change.parameter->name)] = {change.from, change.to};
    return changes;
}

// Parameters without a value are left out and not given as zero, so a file loaded with only its
// present values stays partial.
ParameterValues ValuesByName(const servo::ParameterValues& values)
{
    ParameterValues named;
    for (const servo::Parameter& parameter : servo::kParameters)
        if (const auto value = values.Get(parameter))
            named[std::string(parameter.name)] = *value;
    return named;
}

// The line is held only until this returns; converting the block to values or text and saving it
// happen without it.
ParameterBlock ReadBlockOf(api::LineState& state, session::ServoAddress address)
{
    const auto line = state.Use();
    const servo::Result<ParameterBlock> block = line->Session().ReadBlock(address);
    if (!block.ok())
        api::ThrowExchangeFailure(state.port, address, block.status, block.systemError);
    return block.value;
}

// Read-modify-write of the values behind the check-word guard, written only when they change something.
Changes Program(api::LineState& state, const session::ServoAddress& address, const servo::ParameterValues& values,
                SetOptions options)
{
    const auto line = state.Use();
    // A dry run goes through the same Program call and the same checks, so the changes it returns
    // are worked out as for a real write.
    const auto mode = options.dryRun ? session::WriteMode::DryRun : session::WriteMode::WhenChanged;
    const session::BlockWrite write = line->Session().Program(address, values, mode);
    api::CheckBlockWrite(state.port, address, write);
    return ChangesOf(write);
}

// The text comes from the raw block, while the check-word result and the warning come from its
// decoded values.
DumpResult DumpOf(const ParameterBlock& block, const std::string& port, const session::ServoAddress& address)
{
    const BlockValues values = api::ValuesOf(block, port, address);
    return {tasks::ParameterFileTextOf(block), values.checkWordsPass, values.warning};
}

}  // namespace

// A file that cannot be read becomes a FileError carrying the system's error code; a file that was
// read but is refused becomes an InvalidValue. No servo is involved yet, so both leave the
// parameters untouched.
ParameterFile ReadParameterFile(const std::filesystem::path& path, bool onlyPresent)
{
    tasks::FileLoad load;
    try {
        load = tasks::ReadFileLoad(path, onlyPresent);
    } catch (const files::FileError& error) {
        api::ThrowFileError(std::string(error.what()) + "; nothing was written", error.SystemError());
    }
    if (load.refusal)
        api::ThrowInvalidValue(*load.refusal);
    return {ValuesByName(load.values), std::move(load.filledWithDefaults)};
}

void CheckDumpTarget(const std::filesystem::path& path)
{
    try {
        tasks::CheckDumpTarget(path);
    } catch (const files::FileError& error) {
        api::ThrowFileError(error.what(), error.SystemError());
    }
}

const std::string& Servo::port() const { return line_->port; }

std::string Servo::description() const { return session::ServoSubject(line_->port, {id_, rate_}); }

// Reads one small value to learn whether the servo answers at this id and rate. ChangeRate relies
// on it when the rate asked for is the present one.
int Servo::Probe()
{
    const auto line = line_->Use();
    const session::ServoAddress address{id_, rate_};
    const servo::Result<int> stretch = line->Session().ReadStretch(address);
    if (!stretch.ok())
        api::ThrowExchangeFailure(line_->port, address, stretch.status, stretch.systemError);
    return stretch.value;
}

BlockValues Servo::Read() { return api::ValuesOf(ReadBlockOf(*line_, {id_, rate_}), line_->port, {id_, rate_}); }

ParameterValues Servo::Get() { return Read().values; }

// The name is looked up before anything is sent, so an unknown one costs no exchange. The whole
// block is then read for the single value.
int Servo::Get(std::string_view name)
{
    const servo::Parameter& parameter = api::ParameterOfName(name);
    return Read().values.at(std::string(parameter.name));
}

// Both checks run on the complete set before the line is taken: one bad value keeps all the others
// from being written.
Changes Servo::Set(const ParameterValues& values, SetOptions options)
{
    CheckWritable(values);
    return Program(*line_, {id_, rate_}, api::CheckedValues(values), options);
}

// The position itself is checked before the line is taken; the servo's own limiters are checked
// inside the task, which needs the line. Returns the position the servo reported, which may differ
// from the target.
int Servo::Move(int position)
{
    api::CheckedTarget(position, "position " + std::to_string(position));
    const auto line = line_->Use();
    const session::ServoAddress address{id_, rate_};
    const tasks::LimitedMove move = tasks::MoveWithinLimiters(line->Session(), address, position);
    if (move.checkWordsFailed)
        api::ThrowCheckWordsFailed(line_->port, address, session::CheckWordsMoveRefusal());
    if (move.outsideLimiters)
        throw InvalidValue({.kind = ErrorKind::InvalidValue,
                            .status = session::StatusWord(Status::InvalidValue),
                            .problem = description() + ": " + *move.outsideLimiters + "; nothing was sent",
                            .port = line_->port,
                            .id = id_,
                            .rate = rate_});
    // Noted before the answer is tested: once the target was sent, the servo may be following it
    // even if its report was lost.
    if (move.targetSent)
        line_->Targets().Note({{id_, position}});
    if (!move.reported.ok())
        api::ThrowExchangeFailure(line_->port, address, move.reported.status, move.reported.systemError);
    return move.reported.value;
}

int Servo::MoveToAngle(double degrees) { return Move(TargetOfAngle(degrees)); }

// The remembered target is dropped even when the exchange failed, because the servo may have let
// go without its answer arriving. A later move then does not start from a target that no longer
// holds.
int Servo::Free()
{
    const auto line = line_->Use();
    const session::ServoAddress address{id_, rate_};
    const servo::Result<int> reported = line->Session().Free(address);
    line_->Targets().Forget({id_});
    if (!reported.ok())
        api::ThrowExchangeFailure(line_->port, address, reported.status, reported.systemError);
    return reported.value;
}

DumpResult Servo::DumpText() { return DumpOf(ReadBlockOf(*line_, {id_, rate_}), line_->port, {id_, rate_}); }

// The path is tested before the servo is read, so an unusable one is refused without an exchange.
// Saving can still fail afterwards, which the second catch covers.
DumpResult Servo::Dump(const std::filesystem::path& path)
{
    CheckDumpTarget(path);
    const ParameterBlock block = ReadBlockOf(*line_, {id_, rate_});
    try {
        tasks::SaveDump(path, block);
    } catch (const files::FileError& error) {
        api::ThrowFileError(error.what(), error.SystemError());
    }
    return DumpOf(block, line_->port, {id_, rate_});
}

LoadReport Servo::Load(const std::filesystem::path& path, LoadOptions options)
{
    ParameterFile file = ReadParameterFile(path, options.onlyPresent);
    // Called with the names filled in from defaults after the file was accepted and before the
    // line is taken, in a dry run too. An exception thrown from it leaves the servo as it was.
    if (options.beforeWriting)
        options.beforeWriting(file.filledWithDefaults);
    return Load(file, {.dryRun = options.dryRun});
}

LoadReport Servo::Load(const ParameterFile& file, SetOptions options)
{
    return {Program(*line_, {id_, rate_}, api::CheckedValues(file.values), options), file.filledWithDefaults};
}

Change Servo::ChangeId(int newId)
{
    api::CheckedId(newId);
    const auto line = line_->Use();
    const session::ServoAddress address{id_, rate_};
    // The order of the tests below decides which error is raised: a stop first, then a servo
    // already at the new id, then others that answered when the change failed, and last a plain
    // exchange failure.
    const tasks::IdChange change = tasks::ChangeServoId(line->Session(), {id_, rate_}, newId, line_->StopRequest());
    line_->ThrowIfStopped(change.stopped);
    if (change.occupant)
        api::ThrowInTheWay(line_->port, address, "occupied", change.problem, {*change.occupant});
    if (!change.answering.empty() && !change.ok())
        api::ThrowInTheWay(line_->port, address, session::StatusWord(change.status), change.problem, change.answering);
    if (!change.ok())
        api::ThrowExchangeFailure(line_->port, address, change.status, change.systemError, change.problem);
    // Reached only when the change succeeded. Later calls on this object use the new id.
    id_ = change.newId;
    return {change.previousId, change.newId};
}

Change Servo::ChangeRate(int newRate)
{
    api::CheckedRate(newRate);
    // With the present rate there is nothing to write, but the servo must still answer. For
    // example, 115200 asked of a servo at 115200 gives one probe and equal old and new values.
    // This comes before the line is taken because Probe takes it itself.
    if (newRate == rate_) {
        Probe();
        return {rate_, rate_};
    }
    const auto line = line_->Use();
    const session::ServoAddress address{id_, rate_};
    const tasks::RateChange change = tasks::ChangeServoRate(line->Session(), address, newRate, line_->StopRequest());
    line_->ThrowIfStopped(change.stopped);
    if (change.occupant)
        api::ThrowInTheWay(line_->port, address, "occupied", change.problem, {*change.occupant});
    // A failure up to the probe is an exchange failure with the task's own text. Past it, the
    // result of the block write decides.
    if (!change.probed())
        api::ThrowExchangeFailure(line_->port, address, change.status, change.systemError, change.problem);
    api::CheckBlockWrite(line_->port, address, change.write);
    // Kept before the assignment, since the returned change needs the old rate.
    const int before = rate_;
    rate_ = newRate;
    return {before, newRate};
}

}  // namespace torvane
