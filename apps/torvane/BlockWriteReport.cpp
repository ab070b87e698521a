/*
 * Reports a block write in one pass: a failed one is thrown out first, then the before and after
 * blocks are compared and printed as JSON and text.
 */
#include "BlockWriteReport.h"

#include "Failure.h"
#include "ServoText.h"
#include "servo/tasks/ParameterAssignments.h"

namespace torvane::cli {

void ReportBlockWrite(const servo::OpenedLine& line, const servo::ServoAddress& servo, const servo::BlockWrite& write,
                      const Json& extra, Output& output)
{
    // Must come first: it throws unless the outcome is Done, and the lines below dereference
    // before and after unchecked.
    CheckBlockWrite(line, servo, write);
    const auto changes = servo::ChangesBetween(*write.before, *write.after);
    const bool changed = *write.before != *write.after;
    Json result = AddressJson(servo);
    // A key in extra replaces an address key of the same name, but not changes or written, which
    // are set later.
    for (const auto& [key, value] : extra.items())
        result[key] = value;
    result["changes"] = ChangesJson(changes);
    result["written"] = write.written;
    std::string text = ChangesText(changes);
    const std::string outcome = write.written ? "written to " + Naming(line, servo)
                                : changed     ? Naming(line, servo) + ": dry run: nothing written"
                                              : Naming(line, servo) + ": no change: nothing written";
    output.Result(result, text.empty() ? outcome : text + "\n" + outcome);
}

}  // namespace torvane::cli
