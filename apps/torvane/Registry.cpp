#include "Registry.h"

#include <algorithm>
#include <tuple>

namespace torvane::cli {
namespace {

// Made on first use, so a registration of any file finds it made.
std::vector<CommandDefinition>& Registered()
{
    static std::vector<CommandDefinition> registered;
    return registered;
}

// The top-level command a command is listed under: its family, or itself.
std::string_view Heading(const CommandDefinition& command)
{
    return command.family.empty() ? command.name : command.family;
}

}  // namespace

const char* TopicTitle(Topic topic)
{
    switch (topic) {
    case Topic::Finding:
        return "Commands to find ports and servos";
    case Topic::Settings:
        return "Commands for a servo's ID, rate and settings";
    case Topic::Moving:
        return "Commands to move servos";
    case Topic::Robot:
        break;
    }
    return "Commands for a robot: joints by name, on one or more lines";
}

Registration::Registration(const CommandDefinition& definition) { Registered().push_back(definition); }

std::vector<CommandDefinition> Commands()
{
    std::vector<CommandDefinition> commands = Registered();
    std::vector<CommandDefinition> tops;
    for (const CommandDefinition& command : commands)
        if (command.family.empty())
            tops.push_back(command);
    const auto topicOf = [&](std::string_view name) {
        for (const CommandDefinition& top : tops)
            if (top.name == name)
                return top.topic;
        return Topic::Robot;  // a family never registered: its commands go last, and the parser says so
    };
    std::sort(commands.begin(), commands.end(), [&](const CommandDefinition& a, const CommandDefinition& b) {
        return std::tuple(topicOf(Heading(a)), Heading(a), !a.family.empty(), a.name) <
               std::tuple(topicOf(Heading(b)), Heading(b), !b.family.empty(), b.name);
    });
    return commands;
}

std::string PathOf(const CommandDefinition& command)
{
    return command.family.empty() ? std::string(command.name)
                                  : std::string(command.family) + " " + std::string(command.name);
}

}  // namespace torvane::cli
