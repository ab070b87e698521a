#pragma once
// What a parameter write did, for set and load: each change ("stretch: 60 ->
// 80"), then whether it was written, left alone as nothing changed, or only
// shown (--dry-run).
#include "Output.h"
#include "torvane/Line.hpp"

namespace torvane::cli {

// `extra` holds what the command adds to the JSON object (a file name).
void ReportChanges(const torvane::Servo& servo, const torvane::Changes& changes, bool dryRun, const Json& extra,
                   Output& output);

}  // namespace torvane::cli
