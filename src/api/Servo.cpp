#include <cmath>
#include <cstdint>

#include "api/Failures.h"
#include "LineState.h"
#include "files/FileBytes.h"
#include "servo/Angles.h"
#include "servo/Frames.h"
#include "servo/session/FailureWords.h"
#include "servo/tasks/IdChange.h"
#include "servo/tasks/LimitedMove.h"
#include "servo/tasks/ParameterAssignments.h"
#include "servo/tasks/ParameterFileTransfer.h"
#include "servo/tasks/RateChange.h"
#include "torvane/torvane.hpp"

namespace torvane {
namespace {

using servo::ParameterBlock;
using servo::Status;

const servo::Parameter& ParameterOfName(std::string_view name)
{
    if (const servo::Parameter* parameter = servo::FindParameter(name))
        return *parameter;
    throw UnknownParameter(ErrorKind::UnknownParameter,
                           "unknown parameter \"" + std::string(name) + "\" (the parameters are " +
                                   servo::ParameterNames() + "); nothing was sent",
                           "unknown-parameter");
}

servo::ParameterValues CheckedValues(const Parameters& values)
{
    if (values.empty())
        api::ThrowInvalidValue("name the parameters to set, e.g. {{\"stretch\", 60}}");
    servo::ParameterValues checked;
    for (const auto& [name, value] : values)
        checked.Set(ParameterOfName(name), value);
    if (const auto problem = servo::CheckWritable(checked))
        api::ThrowInvalidValue(*problem + "; nothing was sent");
    return checked;
}

Changes ChangesOf(const servo::BlockWrite& write)
{
    Changes changes;
    for (const servo::ParameterChange& change : servo::ChangesBetween(*write.before, *write.after))
        changes[std::string(change.parameter->name)] = {change.from, change.to};
    return changes;
}

[[noreturn]] void ThrowFileError(const std::string& message) { throw FileError(ErrorKind::FileError, message, "file"); }

ParameterBlock ReadBlockOf(LineState& state, servo::ServoAddress address)
{
    const auto line = state.Use();
    const servo::Result<ParameterBlock> block = line->Session().ReadBlock(address);
    if (!block.ok())
        api::ThrowExchangeFailure(state, address, block.status, block.systemError);
    return block.value;
}

}  // namespace

const std::string& Servo::port() const { return line_->port; }

int Servo::Probe()
{
    const auto line = line_->Use();
    const servo::ServoAddress address{id_, rate_};
    const servo::Result<int> stretch = line->Session().ReadStretch(address);
    if (!stretch.ok())
        api::ThrowExchangeFailure(*line_, address, stretch.status, stretch.systemError);
    return stretch.value;
}

BlockValues Servo::Read() { return ValuesOf(ReadBlockOf(*line_, {id_, rate_})); }

Parameters Servo::Get() { return Read().values; }

int Servo::Get(std::string_view name)
{
    const servo::Parameter& parameter = ParameterOfName(name);
    return Read().values.at(std::string(parameter.name));
}

Changes Servo::Set(const Parameters& values, SetOptions options)
{
    const servo::ParameterValues checked = CheckedValues(values);
    const auto line = line_->Use();
    const servo::ServoAddress address{id_, rate_};
    const auto mode = options.dryRun ? servo::WriteMode::DryRun : servo::WriteMode::WhenChanged;
    const servo::BlockWrite write = line->Session().Program(address, checked, mode);
    api::CheckBlockWrite(*line_, address, write);
    return ChangesOf(write);
}

int Servo::Move(int position)
{
    const std::string asked = "position " + std::to_string(position);
    if (position == servo::kFreeRequest)
        api::ThrowInvalidValue(asked + " is the free request: use Free()");
    if (position < 1 || position > servo::kLargestTarget)
        api::ThrowInvalidValue(asked + " is outside 1.." + std::to_string(servo::kLargestTarget) +
                               ", what a position command carries");
    const auto line = line_->Use();
    const servo::ServoAddress address{id_, rate_};
    const servo::LimitedMove move = servo::MoveWithinLimiters(line->Session(), address, position);
    if (move.checkWordsFailed)
        api::ThrowCheckWordsFailed(*line_, address, servo::CheckWordsMoveRefusal());
    if (move.outsideLimiters)
        api::ThrowInvalidValue(*move.outsideLimiters + "; nothing was sent");
    if (move.targetSent)
        line_->NoteTargets({{id_, position}});
    if (!move.reported.ok())
        api::ThrowExchangeFailure(*line_, address, move.reported.status, move.reported.systemError);
    return move.reported.value;
}

int Servo::MoveToAngle(double degrees)
{
    if (!std::isfinite(degrees))
        api::ThrowInvalidValue("angle " + servo::AngleText(degrees) + " is no number of degrees");
    const std::int64_t target = servo::TargetOfAngle(degrees);
    if (target < 1 || target > servo::kLargestTarget)
        api::ThrowInvalidValue("angle " + servo::AngleText(degrees) + " (position " + std::to_string(target) +
                               ") is outside 1.." + std::to_string(servo::kLargestTarget) +
                               ", what a position command carries");
    return Move(static_cast<int>(target));
}

int Servo::Free()
{
    const auto line = line_->Use();
    const servo::ServoAddress address{id_, rate_};
    const servo::Result<int> reported = line->Session().Free(address);
    line_->ForgetTargets({id_});
    if (!reported.ok())
        api::ThrowExchangeFailure(*line_, address, reported.status, reported.systemError);
    return reported.value;
}

DumpResult Servo::DumpText()
{
    const ParameterBlock block = ReadBlockOf(*line_, {id_, rate_});
    return {servo::ParameterFileTextOf(block), servo::IsBlockWritable(block)};
}

DumpResult Servo::Dump(const std::filesystem::path& path)
{
    try {
        servo::CheckDumpTarget(path);
        const ParameterBlock block = ReadBlockOf(*line_, {id_, rate_});
        servo::SaveDump(path, block);
        return {servo::ParameterFileTextOf(block), servo::IsBlockWritable(block)};
    } catch (const files::FileError& error) {
        ThrowFileError(error.what());
    }
}

LoadReport Servo::Load(const std::filesystem::path& path, LoadOptions options)
{
    servo::FileLoad load;
    try {
        load = servo::ReadFileLoad(path, options.onlyPresent);
    } catch (const files::FileError& error) {
        ThrowFileError(std::string(error.what()) + "; nothing was written");
    }
    if (load.refusal)
        api::ThrowInvalidValue(*load.refusal);
    if (options.beforeWriting)
        options.beforeWriting(load.filledWithDefaults);
    const auto line = line_->Use();
    const servo::ServoAddress address{id_, rate_};
    const auto mode = options.dryRun ? servo::WriteMode::DryRun : servo::WriteMode::WhenChanged;
    const servo::BlockWrite write = line->Session().Program(address, load.values, mode);
    api::CheckBlockWrite(*line_, address, write);
    return {ChangesOf(write), std::move(load.filledWithDefaults)};
}

void Servo::ChangeId(int newId)
{
    api::CheckedId(newId);
    const auto line = line_->Use();
    const servo::ServoAddress address{id_, rate_};
    const servo::IdChange change = servo::ChangeServoId(line->Session(), {id_, rate_}, newId, line_->StopRequest());
    line_->ThrowIfStopped(change.stopped);
    if (change.occupant)
        api::ThrowOccupied(line_->port, address, change.problem);
    if (!change.ok())
        api::ThrowExchangeFailure(*line_, address, change.status, change.systemError, change.problem);
    id_ = change.newId;
}

void Servo::ChangeRate(int newRate)
{
    api::CheckedRate(newRate);
    if (newRate == rate_) {
        Probe();
        return;
    }
    const auto line = line_->Use();
    const servo::ServoAddress address{id_, rate_};
    const servo::RateChange change = servo::ChangeServoRate(line->Session(), address, newRate, line_->StopRequest());
    line_->ThrowIfStopped(change.stopped);
    if (change.occupant)
        api::ThrowOccupied(line_->port, address, change.problem);
    if (!change.probed())
        api::ThrowExchangeFailure(*line_, address, change.status, change.systemError, change.problem);
    api::CheckBlockWrite(*line_, address, change.write);
    rate_ = newRate;
}

}  // namespace torvane
