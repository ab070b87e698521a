// torvane dump [FILE]: the servo's settings as the window saves them.
#include <CLI/CLI.hpp>

#include <memory>

#include "CommonOptions.h"
#include "Context.h"
#include "Failure.h"
#include "Registry.h"
#include "ServoText.h"

namespace torvane::cli {
namespace {

struct DumpArguments {
    std::optional<std::string> file;
};

// With FILE the object carries "file", without it "text"; the servo's address is in both.
int Run(const DumpArguments& arguments, Context& context)
{
    // Checked before the servo is looked for, so an unsuitable target ends the command before the
    // line is opened.
    if (arguments.file)
        torvane::CheckDumpTarget(*arguments.file);
    torvane::Servo servo = context.FindServo();
    const torvane::DumpResult dump = arguments.file ? servo.Dump(*arguments.file) : servo.DumpText();
    // Failing check words do not stop the dump: the settings are still delivered, with a warning
    // on stderr that leaves stdout usable.
    if (!dump.checkWordsPass)
        Warn(dump.warning);
    Json result = AddressJson(servo);
    Output& output = context.output();
    if (!arguments.file) {
        result["text"] = dump.text;
        // Outside JSON, stdout stands in for the file, so the text goes out through Bytes with no
        // message around it.
        if (output.IsJson())
            output.Result(result, "");
        else
            output.Bytes(dump.text);
        return kDone;
    }
    result["file"] = *arguments.file;
    output.Result(result, "saved the settings of " + servo.description() + " to " + *arguments.file);
    return kDone;
}

Runner Define(CLI::App& command, CommonOptions& common)
{
    // CLI11 keeps a reference to the option's variable and fills it when parsing, after Define has
    // returned. The lambda's copy of the pointer keeps that variable alive until the command runs.
    auto arguments = std::make_shared<DumpArguments>();
    command.add_option("FILE", arguments->file,
                       "the file (default: stdout); an existing file is replaced only when it is an .SVB file");
    AddServoOptions(command, common);
    return [arguments](Context& context) { return Run(*arguments, context); };
}

const Registration kRegistered{{
        .name = "dump",
        .summary = "save the servo's settings as an .SVB file",
        .description = "save the servo's settings as an .SVB file, byte for byte as the window saves them",
        .topic = Topic::Settings,
        .define = Define,
}};

}  // namespace
}  // namespace torvane::cli
