// torvane free: the servo's shaft let go, its position told.
#include <CLI/CLI.hpp>

#include "CommonOptions.h"
#include "Context.h"
#include "Failure.h"
#include "Registry.h"
#include "ServoText.h"

namespace torvane::cli {
namespace {

int Run(Context& context)
{
    torvane::Servo servo = context.FindServo();
    // The position shown is what Free itself returns; no separate read follows. FindServo comes
    // first because it fails when several servos answer, before a shaft is let go.
    const int position = servo.Free();
    context.output().Result(PositionJson(servo.id(), servo.rate(), std::nullopt, position),
                            servo.description() + ": free at " + PositionText(position));
    return kDone;
}

Runner Define(CLI::App& command, CommonOptions& common)
{
    AddServoOptions(command, common);
    // There are no arguments beyond the common ones, so the plain function serves as the runner.
    return Run;
}

const Registration kRegistered{{
        .name = "free",
        .summary = "let the servo's shaft go; print its position",
        .topic = Topic::Moving,
        .define = Define,
}};

}  // namespace
}  // namespace torvane::cli
