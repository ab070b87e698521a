/*
 * Checks IDs, rates, targets and parameter values against the servo tables and turns each refusal
 * into a torvane::Error. The api functions return the checked value or throw, and the public
 * functions are built on them. A target given as a position or as an angle ends in the same
 * CheckedTarget, so both obey one range. Names are resolved through ParameterOfName, which throws
 * for an unknown one.
 */
#include "torvane/Values.hpp"

#include <cmath>

#include "Checks.h"
#include "Throw.h"
#include "servo/Angles.h"
#include "servo/Frames.h"
#include "servo/RateTable.h"
#include "servo/tasks/ServoSearch.h"

namespace torvane {
namespace {

static_assert(kHighestId == servo::kHighestId);
static_assert(kRates.size() == servo::kRateTable.size());
// Compares entry by entry, so a rate changed or moved on one side alone stops the build.
static_assert(
        [] {
            for (std::size_t i = 0; i < kRates.size(); ++i)
                if (kRates[i] != servo::kRateTable[i].bitsPerSecond)
                    return false;
            return true;
        }(),
        "the public rates are the rate table's, in its order");

ParameterInfo InfoOf(const servo::Parameter& parameter)
{
    // The last field is true for every role but ReadOnly.
    return {std::string(parameter.name), std::string(parameter.label),           parameter.min, parameter.max,
            std::string(parameter.unit), parameter.role != servo::Role::ReadOnly};
}

}  // namespace

namespace api {

int CheckedId(int id)
{
    if (id < 0 || id > servo::kHighestId)
        ThrowInvalidValue("ID " + std::to_string(id) + " is outside 0.." + std::to_string(servo::kHighestId));
    return id;
}

int CheckedRate(int bitsPerSecond)
{
    if (!servo::RateIndexOf(bitsPerSecond))
        ThrowInvalidValue("rate " + std::to_string(bitsPerSecond) + ": a servo line runs at " +
                          tasks::RatesText(std::nullopt));
    return bitsPerSecond;
}

int CheckedTarget(std::int64_t target, const std::string& asked)
{
    // Tested before the range, so the free request gets its own problem text and the UseFree hint.
    if (target == servo::kFreeRequest)
        throw InvalidValue({.kind = ErrorKind::InvalidValue,
                            .status = "invalid-value",
                            .problem = asked + " is the free request",
                            .hint = Hint::UseFree});
    if (target < 1 || target > servo::kLargestTarget)
        ThrowInvalidValue(asked + " is outside 1.." + std::to_string(servo::kLargestTarget) +
                          ", what a position command carries");
    // The range check ran on 64 bits, so this narrowing cannot lose anything.
    return static_cast<int>(target);
}

const servo::Parameter& ParameterOfName(std::string_view name)
{
    if (const servo::Parameter* parameter = servo::FindParameter(name))
        return *parameter;
    ThrowUnknownParameter(name);
}

// One unknown name throws before the set is checked as a whole, so no partial result gets out.
servo::ParameterValues CheckedValues(const ParameterValues& values)
{
    servo::ParameterValues checked;
    for (const auto& [name, value] : values)
        checked.Set(ParameterOfName(name), value);
    if (const auto problem = servo::CheckWritable(checked))
        ThrowInvalidValue(*problem + "; nothing was sent");
    return checked;
}

}  // namespace api

const std::vector<ParameterInfo>& Parameters()
{
    // Built once, on the first call; references into it stay valid until the program ends.
    static const std::vector<ParameterInfo> table = [] {
        std::vector<ParameterInfo> rows;
        for (const servo::Parameter& parameter : servo::kParameters)
            rows.push_back(InfoOf(parameter));
        return rows;
    }();
    return table;
}

const ParameterInfo& ParameterNamed(std::string_view name)
{
    // Rows are pushed in kParameters order, which this index relies on.
    return Parameters().at(servo::IndexOf(api::ParameterOfName(name)));
}

void CheckWritable(const ParameterValues& values)
{
    // CheckedValues has no test of its own for an empty map.
    if (values.empty())
        api::ThrowInvalidValue("name the parameters to set, e.g. {{\"stretch\", 60}}");
    api::CheckedValues(values);
}

void CheckTarget(long long position) { api::CheckedTarget(position, "position " + std::to_string(position)); }

int AngleOfPosition(int position) { return servo::AngleOfPosition(position); }

int TargetOfAngle(double degrees)
{
    const std::string angle = "angle " + servo::AngleText(degrees) + "°";
    // NaN and infinity must be stopped before the conversion to an integer position.
    if (!std::isfinite(degrees))
        api::ThrowInvalidValue(angle + " is no number of degrees");
    const std::int64_t target = servo::TargetOfAngle(degrees);
    return api::CheckedTarget(target, angle + " (position " + std::to_string(target) + ")");
}

}  // namespace torvane
