/*
 * Builds the help's parameter table as one string, a line per parameter with no newline at the
 * end.
 */
#include "ParameterHelp.h"

#include "torvane/Values.hpp"

namespace torvane::cli {

std::string ParameterTable()
{
    std::string text = "Parameters:";
    for (const torvane::ParameterInfo& parameter : torvane::Parameters()) {
        std::string line = "  " + parameter.name;
        // Names must stay under 14 characters after the indent of two: resize cuts a longer line.
        line.resize(16, ' ');
        line += parameter.label + ", ";
        line += parameter.writable ? std::to_string(parameter.min) + ".." + std::to_string(parameter.max) : "read only";
        if (!parameter.unit.empty())
            line += " " + parameter.unit;
        text += "\n" + line;
    }
    return text;
}

}  // namespace torvane::cli
