// torvane dump [FILE]: the servo's settings as the window saves them.
#include "Commands.h"
#include "Failure.h"
#include "LineAccess.h"
#include "ServoText.h"
#include "files/FileBytes.h"
#include "servo/tasks/ParameterFileTransfer.h"

namespace torvane::cli {

int RunDump(const Invocation& invocation, Output& output)
{
    try {
        // Checked before the port is opened, so an unusable target ends the command without any
        // exchange with a servo.
        if (invocation.file)
            servo::CheckDumpTarget(*invocation.file);
        const auto line = OpenLineOrFail(invocation.common);
        const servo::ServoAddress servo = FindServoOrFail(*line, invocation.common);
        const servo::ParameterBlock block = ReadBlockOrFail(*line, servo);
        Json result = AddressJson(servo);
        if (!invocation.file) {
            result["text"] = servo::ParameterFileTextOf(block);
            // With JSON the file's text travels inside the object; otherwise it goes out as it is,
            // with no message mixed in, so it can be redirected to a file.
            if (output.IsJson())
                output.Result(result, "");
            else
                output.Bytes(servo::ParameterFileTextOf(block));
            return kDone;
        }
        servo::SaveDump(*invocation.file, block);
        result["file"] = *invocation.file;
        output.Result(result, "saved the settings of " + Naming(*line, servo) + " to " + *invocation.file);
        return kDone;
    } catch (const files::FileError& error) {
        // File errors from the check or the save become status 2; a CommandFailure from the line
        // passes through untouched.
        FailUsage(error.what());
    }
}

}  // namespace torvane::cli
