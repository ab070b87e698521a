#pragma once
// What a parameter write did, for set and load: each change ("stretch: 60 ->
// 80"), then whether it was written, left alone as nothing changed, or only
// shown (--dry-run). A write that failed ends the command (Failure.h).
#include "Output.h"
#include "servo/session/ServoSession.h"
#include "servo/tasks/LineOpening.h"

namespace torvane::cli {

// `extra` holds what the command adds to the JSON object (a file name).
void ReportBlockWrite(const servo::OpenedLine& line, const servo::ServoAddress& servo, const servo::BlockWrite& write,
                      const Json& extra, Output& output);

}  // namespace torvane::cli
