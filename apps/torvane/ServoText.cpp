/*
 * Turns servo values into words for people and JSON for scripts. Parameter blocks are decoded the
 * same way for both, but JSON keeps bare numbers under snake-case keys, while ParametersText and
 * ChangesText add units and angles through ValueText. Callers pass the rows they want as pointers
 * to table entries, and the output follows their order. Nothing here talks to the servo or keeps
 * state.
 */
#include "ServoText.h"

#include <algorithm>

#include "servo/Angles.h"

namespace torvane::cli {

Json AddressJson(const servo::ServoAddress& servo) { return {{"id", servo.id}, {"rate", servo.bitRate}}; }

Json PositionJson(const servo::ServoAddress& servo, std::optional<int> target, int position)
{
    Json result = AddressJson(servo);
    // Json keeps insertion order, so a target lands between the address and the position.
    if (target)
        result["target"] = *target;
    result["position"] = position;
    result["angle"] = servo::AngleOfPosition(position);
    return result;
}

std::string PositionText(int position)
{
    return std::to_string(position) + " (" + std::to_string(servo::AngleOfPosition(position)) + "°)";
}

std::string ValueText(const servo::Parameter& parameter, int value)
{
    // Matches the unit's exact wording in the parameter table; if that changes, the angle silently
    // disappears from the text.
    if (parameter.unit == "servo units")
        return std::to_string(value) + " servo units (" + std::to_string(servo::AngleOfPosition(value)) + "°)";
    if (!parameter.unit.empty())
        return std::to_string(value) + " " + std::string(parameter.unit);
    return std::to_string(value);
}

std::vector<const servo::Parameter*> AllParameters()
{
    std::vector<const servo::Parameter*> rows;
    // The loop variable must stay a reference: a pointer to a copy would dangle after each turn.
    for (const servo::Parameter& parameter : servo::kParameters)
        rows.push_back(&parameter);
    return rows;
}

std::string ParametersText(const servo::ParameterBlock& block, const std::vector<const servo::Parameter*>& rows)
{
    // The longest name sets the column: with "stretch" (7) and "offset" (6), both values start
    // after 9 characters.
    std::size_t width = 0;
    for (const servo::Parameter* row : rows)
        width = std::max(width, row->name.size());
    std::string text;
    for (const servo::Parameter* row : rows) {
        std::string name(row->name);
        name.resize(width + 2, ' ');
        text += (text.empty() ? "" : "\n") + name + ValueText(*row, servo::DecodeParameter(block, *row));
    }
    return text;
}

std::string ParametersInline(const servo::ParameterBlock& block)
{
    std::string text;
    for (const servo::Parameter& parameter : servo::kParameters)
        text += (text.empty() ? "" : ", ") + std::string(parameter.name) + " " +
                std::to_string(servo::DecodeParameter(block, parameter));
    return text;
}

Json ParametersJson(const servo::ParameterBlock& block, const std::vector<const servo::Parameter*>& rows)
{
    // Starts as an object so that no rows give {} and not null.
    Json parameters = Json::object();
    for (const servo::Parameter* row : rows)
        parameters[servo::SnakeName(*row)] = servo::DecodeParameter(block, *row);
    return parameters;
}

std::string ChangesText(const std::vector<servo::ParameterChange>& changes)
{
    std::string text;
    for (const servo::ParameterChange& change : changes)
        text += (text.empty() ? "" : "\n") + std::string(change.parameter->name) + ": " +
                ValueText(*change.parameter, change.from) + " -> " + ValueText(*change.parameter, change.to);
    return text;
}

Json ChangesJson(const std::vector<servo::ParameterChange>& changes)
{
    // Starts as an array so that no changes give [] and not null.
    Json list = Json::array();
    for (const servo::ParameterChange& change : changes)
        list.push_back({{"parameter", servo::SnakeName(*change.parameter)}, {"from", change.from}, {"to", change.to}});
    return list;
}

}  // namespace torvane::cli
