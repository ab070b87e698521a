/*
 * Writes parameters, positions, addresses and the changes of a write as text for people and as
 * JSON for scripts. A caller picks rows with ParametersNamed and passes them, with the values, to
 * ParametersText or ParametersJson; ParametersInline and the two functions for changes walk the
 * library's parameter table themselves. Angles come from torvane::AngleOfPosition. No state is
 * kept between calls.
 */
#include "ServoText.h"

#include <algorithm>

namespace torvane::cli {
namespace {

// Turns "limit-high" into "limit_high" for output keys only; values and changes are still looked
// up by the table's own name.
std::string JsonName(const std::string& name)
{
    std::string json = name;
    std::replace(json.begin(), json.end(), '-', '_');
    return json;
}

// The rows are pointers to the entries Parameters() gives, not copies, so they rely on that table
// staying in place.
std::vector<const torvane::ParameterInfo*> AllParameters()
{
    std::vector<const torvane::ParameterInfo*> rows;
    for (const torvane::ParameterInfo& parameter : torvane::Parameters())
        rows.push_back(&parameter);
    return rows;
}

}  // namespace

Json AddressJson(int id, int rate) { return {{"id", id}, {"rate", rate}}; }

Json AddressJson(const torvane::Servo& servo) { return AddressJson(servo.id(), servo.rate()); }

Json PositionJson(int id, int rate, std::optional<int> target, int position)
{
    Json result = AddressJson(id, rate);
    if (target)
        result["target"] = *target;
    result["position"] = position;
    result["angle"] = torvane::AngleOfPosition(position);
    return result;
}

std::string PositionText(int position)
{
    return std::to_string(position) + " (" + std::to_string(torvane::AngleOfPosition(position)) + "°)";
}

// Only the exact unit "servo units" marks a value as a position and adds its angle; another unit
// follows the number as it is, and an empty one adds nothing.
std::string ValueText(const torvane::ParameterInfo& parameter, int value)
{
    if (parameter.unit == "servo units")
        return std::to_string(value) + " servo units (" + std::to_string(torvane::AngleOfPosition(value)) + "°)";
    if (!parameter.unit.empty())
        return std::to_string(value) + " " + parameter.unit;
    return std::to_string(value);
}

std::vector<const torvane::ParameterInfo*> ParametersNamed(const std::vector<std::string>& names)
{
    if (names.empty())
        return AllParameters();
    std::vector<const torvane::ParameterInfo*> rows;
    // The rows follow the order of `names`, and a name given twice gives two rows.
    for (const std::string& name : names)
        rows.push_back(&torvane::ParameterNamed(name));
    return rows;
}

std::string ParametersText(const torvane::ParameterValues& values,
                           const std::vector<const torvane::ParameterInfo*>& rows)
{
    // The column is as wide as the longest name among the chosen rows, plus two spaces: with
    // "stretch" (7) and "limit-high" (10) each name fills 12, so "stretch" gets 5 spaces and
    // "limit-high" 2. The resize can therefore never cut a name.
    std::size_t width = 0;
    for (const torvane::ParameterInfo* row : rows)
        width = std::max(width, row->name.size());
    std::string text;
    for (const torvane::ParameterInfo* row : rows) {
        std::string name = row->name;
        name.resize(width + 2, ' ');
        text += (text.empty() ? "" : "\n") + name + ValueText(*row, values.at(row->name));
    }
    return text;
}

std::string ParametersInline(const torvane::ParameterValues& values)
{
    std::string text;
    for (const torvane::ParameterInfo& parameter : torvane::Parameters())
        text += (text.empty() ? "" : ", ") + parameter.name + " " + std::to_string(values.at(parameter.name));
    return text;
}

Json ParametersJson(const torvane::ParameterValues& values, const std::vector<const torvane::ParameterInfo*>& rows)
{
    // Starts as an object so that no rows give {} rather than null.
    Json parameters = Json::object();
    for (const torvane::ParameterInfo* row : rows)
        parameters[JsonName(row->name)] = values.at(row->name);
    return parameters;
}

std::string ChangesText(const torvane::Changes& changes)
{
    std::string text;
    // Walking the table and looking each name up in `changes` gives the table's order, whatever
    // order `changes` keeps.
    for (const torvane::ParameterInfo& parameter : torvane::Parameters())
        if (const auto change = changes.find(parameter.name); change != changes.end())
            text += (text.empty() ? "" : "\n") + parameter.name + ": " + ValueText(parameter, change->second.before) +
                    " -> " + ValueText(parameter, change->second.after);
    return text;
}

Json ChangesJson(const torvane::Changes& changes)
{
    Json list = Json::array();
    for (const torvane::ParameterInfo& parameter : torvane::Parameters())
        if (const auto change = changes.find(parameter.name); change != changes.end())
            list.push_back({{"parameter", JsonName(parameter.name)},
                            {"from", change->second.before},
                            {"to", change->second.after}});
    return list;
}

std::string ServoValuesText(const std::map<int, int>& values)
{
    std::string text;
    // std::map iterates by ascending ID, so the pairs come out sorted however they were put in.
    for (const auto& [id, value] : values)
        text += (text.empty() ? "" : " ") + std::to_string(id) + "=" + std::to_string(value);
    return text;
}

Json ServoValuesJson(const std::map<int, int>& values)
{
    Json object = Json::object();
    // JSON object keys are strings, so the ID is written as one.
    for (const auto& [id, value] : values)
        object[std::to_string(id)] = value;
    return object;
}

}  // namespace torvane::cli
