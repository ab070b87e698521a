/*
 * Builds the report of a parameter write in both forms that Output takes: a JSON object, and a
 * text that puts the changes above one closing line on the outcome.
 */
#include "ChangesReport.h"

#include "ServoText.h"

namespace torvane::cli {

void ReportChanges(const torvane::Servo& servo, const torvane::Changes& changes, bool dryRun, const Json& extra,
                   Output& output)
{
    // A write goes out when it changes something and is no dry run (torvane::Servo::Set).
    const bool written = !changes.empty() && !dryRun;
    Json result = AddressJson(servo);
    for (const auto& [key, value] : extra.items())
        result[key] = value;
    // Set after `extra` is merged, so an extra key named changes or written cannot replace these
    // two.
    result["changes"] = ChangesJson(changes);
    result["written"] = written;
    const std::string text = ChangesText(changes);
    const std::string outcome = written            ? "written to " + servo.description()
                                : !changes.empty() ? servo.description() + ": dry run: nothing written"
                                                   : servo.description() + ": no change: nothing written";
    output.Result(result, text.empty() ? outcome : text + "\n" + outcome);
}

}  // namespace torvane::cli
