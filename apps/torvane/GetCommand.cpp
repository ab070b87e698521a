// torvane get [PARAM...]: the parameter block, by the parameter table's names.
#include <CLI/CLI.hpp>

#include <memory>

#include "CommonOptions.h"
#include "Context.h"
#include "Failure.h"
#include "ParameterHelp.h"
#include "Registry.h"
#include "ServoText.h"

namespace torvane::cli {
namespace {

struct GetArguments {
    std::vector<std::string> names;
};

int Run(const GetArguments& arguments, Context& context)
{
    // The names are resolved before the line is opened, so one that is rejected here ends the
    // command with nothing sent.
    const auto rows = ParametersNamed(arguments.names);
    torvane::Servo servo = context.FindServo();
    // The whole block is read however few names were given; rows only selects what is shown.
    // Failing check words give a warning and the values are still printed.
    const torvane::BlockValues block = servo.Read();
    if (!block.checkWordsPass)
        Warn(block.warning);
    Json result = AddressJson(servo);
    result["parameters"] = ParametersJson(block.values, rows);
    context.output().Result(result, servo.description() + ":\n" + ParametersText(block.values, rows));
    return kDone;
}

Runner Define(CLI::App& command, CommonOptions& common)
{
    // The list stays empty when no PARAM is given, which stands for all parameters. The runner
    // shares ownership because CLI11 fills the list after Define returns.
    auto arguments = std::make_shared<GetArguments>();
    command.add_option("PARAM", arguments->names, "parameters by name (default: all)");
    AddServoOptions(command, common);
    return [arguments](Context& context) { return Run(*arguments, context); };
}

const Registration kRegistered{{
        .name = "get",
        .summary = "read the servo's parameters, every one or those named",
        .description = "read the parameter block and print every parameter, or the named ones, with units",
        .topic = Topic::Settings,
        .define = Define,
        .footer = ParameterTable,
}};

}  // namespace
}  // namespace torvane::cli
