// torvane offset [--set N]: the neutral offset, read or written on its own.
#include "Commands.h"
#include "Failure.h"
#include "LineAccess.h"
#include "ServoText.h"

namespace torvane::cli {
namespace {

// Looked up once at start-up; reading and writing both decode the offset through it.
const servo::Parameter& kOffset = servo::ParameterNamed("offset");

void PrintOffset(servo::OpenedLine& line, const servo::ServoAddress& servo, Output& output)
{
    const servo::Result<servo::ParameterBlock> block = line.Session().ReadBlock(servo);
    // The whole block is read for one value. FailExchange must not return here, because the block
    // is decoded right after.
    if (!block.ok())
        FailExchange(line, servo, block.status, block.systemError);
    const int offset = servo::DecodeParameter(block.value, kOffset);
    Json result = AddressJson(servo);
    result["offset"] = offset;
    output.Result(result, Naming(line, servo) + ": offset " + std::to_string(offset));
}

void WriteOffset(servo::OpenedLine& line, const servo::ServoAddress& servo, int offset, Output& output)
{
    const servo::BlockWrite write = line.Session().WriteOffset(servo, offset, servo::WriteMode::WhenChanged);
    CheckBlockWrite(line, servo, write);
    // The old value comes from the block as it was before the write. It is dereferenced without a
    // test, so CheckBlockWrite has to come first and end the command when the exchange failed.
    const int previous = servo::DecodeParameter(*write.before, kOffset);
    Json result = AddressJson(servo);
    result["offset"] = offset;
    result["previous"] = previous;
    // With 5 stored, --set 8 reads "offset 5 -> 8"; with 8 stored it reads "offset 8 already:
    // nothing written" and this is false.
    result["written"] = write.written;
    output.Result(result,
                  Naming(line, servo) + ": " +
                          (write.written ? "offset " + std::to_string(previous) + " -> " + std::to_string(offset)
                                         : "offset " + std::to_string(offset) + " already: nothing written"));
}

}  // namespace

int RunOffset(const Invocation& invocation, Output& output)
{
    const auto line = OpenLineOrFail(invocation.common);
    const servo::ServoAddress servo = FindServoOrFail(*line, invocation.common);
    // The test is for a value being given, not for its size, so --set 0 is a write.
    if (invocation.newValue)
        WriteOffset(*line, servo, *invocation.newValue, output);
    else
        PrintOffset(*line, servo, output);
    return kDone;
}

}  // namespace torvane::cli
