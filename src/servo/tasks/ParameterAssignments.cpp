/*
 * Turns NAME=VALUE texts and lists of names into parameters, and compares two parameter blocks.
 * The parsers return either their result or a text that says what is wrong, and stop at the first
 * fault, so a caller never gets half a result. Names are looked up with FindParameter, and results
 * follow the order of kParameters or of the names given.
 */
#include "servo/tasks/ParameterAssignments.h"

#include <charconv>
#include <limits>

namespace torvane::servo {
namespace {

std::string Unknown(const std::string& name)
{
    return "unknown parameter \"" + name + "\" (the parameters are " + ParameterNames() + ")";
}

// Accepts the whole text or nothing: "80" gives 80, while "80x", " 80", "+80" and an empty text
// give nothing. A number that fits long long but not int is refused, not cut short.
std::optional<int> DecimalOf(const std::string& text)
{
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end || value < std::numeric_limits<int>::min() ||
        value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace

std::string ParameterNames()
{
    std::string names;
    for (const Parameter& parameter : kParameters)
        names += (names.empty() ? "" : ", ") + std::string(parameter.name);
    return names;
}

std::variant<ParameterValues, std::string> ParseAssignments(const std::vector<std::string>& texts)
{
    ParameterValues values;
    for (const std::string& text : texts) {
        // Splits at the first equals sign, so "a=b=c" has the value text "b=c", which later fails
        // as a number.
        const auto equals = text.find('=');
        if (equals == std::string::npos || equals == 0)
            return "\"" + text + "\" is not NAME=VALUE (for example stretch=80)";
        const std::string name = text.substr(0, equals);
        const std::string number = text.substr(equals + 1);
        const Parameter* parameter = FindParameter(name);
        if (!parameter)
            return Unknown(name);
        const auto value = DecimalOf(number);
        if (!value)
            return name + ": \"" + number + "\" is not a whole number";
        // Works because each value is stored as soon as it is read, so a second mention finds the
        // first.
        if (values.Get(*parameter))
            return name + " is given twice";
        values.Set(*parameter, *value);
    }
    // Comes after the loop so that the values are judged as a complete set.
    if (const auto problem = CheckWritable(values))
        return *problem;
    return values;
}

std::variant<std::vector<const Parameter*>, std::string> ParametersNamed(const std::vector<std::string>& names)
{
    // No names means every parameter. The rows point to the table's entries, and a name given
    // twice appears twice.
    std::vector<const Parameter*> rows;
    if (names.empty())
        for (const Parameter& parameter : kParameters)
            rows.push_back(&parameter);
    for (const std::string& name : names) {
        const Parameter* parameter = FindParameter(name);
        if (!parameter)
            return Unknown(name);
        rows.push_back(parameter);
    }
    return rows;
}

std::vector<ParameterChange> ChangesBetween(const ParameterBlock& before, const ParameterBlock& after)
{
    std::vector<ParameterChange> changes;
    for (const Parameter& parameter : kParameters) {
        // Compares decoded values, so blocks whose bytes differ outside the table's parameters
        // show no change.
        const int from = DecodeParameter(before, parameter);
        const int to = DecodeParameter(after, parameter);
        if (from != to)
            changes.push_back({&parameter, from, to});
    }
    return changes;
}

}  // namespace torvane::servo
