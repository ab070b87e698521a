/*
 * Walks the registered commands and the parameter table and prints their names as tab-separated
 * lines. PrintCommand calls itself for each subcommand, with the path grown by its name, and
 * prints that command's arguments and options on the way. The set of options that take a value is
 * passed through the whole walk by reference, so its line can only be printed last. Options of the
 * root command itself are not visited.
 */
#include "CompletionWords.h"

#include <cstdio>
#include <set>
#include <string>

#include "CommonOptions.h"
#include "torvane/Values.hpp"

namespace torvane::cli {
namespace {

std::string Joined(const std::vector<std::string>& words)
{
    std::string joined;
    for (const std::string& word : words)
        joined += (joined.empty() ? "" : " ") + word;
    return joined;
}

// What an argument's name says it takes, as the completion offers it.
const char* ArgumentKind(const std::string& name)
{
    if (name == "PARAM")
        return "parameters";
    if (name == "PARAM=VALUE")
        return "assignments";
    if (name == "FILE.SVB")
        return "svb-files";
    if (name == "FILE")
        return "files";
    return nullptr;
}

void PrintCommand(const CLI::App& command, const std::string& path, std::set<std::string>& valued)
{
    std::vector<std::string> words;
    // The empty filter asks CLI11 for all registered subcommands; the call without an argument
    // gives those parsed on this command line.
    for (const CLI::App* sub : command.get_subcommands({}))
        words.push_back(sub->get_name());
    for (const CLI::Option* option : command.get_options()) {
        if (option->get_positional()) {
            if (const char* kind = ArgumentKind(option->get_name(true, false)))
                std::printf("arguments\t%s\t%s\n", path.c_str(), kind);
            continue;
        }
        for (const std::string& name : option->get_lnames()) {
            // A flag such as --json expects no value and stays out; --port goes in. This comes
            // before the group test, so --ids counts as taking a value though it is not offered.
            if (option->get_expected_max() > 0)
                valued.insert("--" + name);
            // Another spelling (--ids for --id) is taken, not offered.
            if (!option->get_group().empty() && option->get_group() != kSpellingsGroup)
                words.push_back("--" + name);
        }
    }
    // A command without words still gets its line, with an empty last field.
    std::printf("options\t%s\t%s\n", path.c_str(), Joined(words).c_str());
    for (const CLI::App* sub : command.get_subcommands({}))
        PrintCommand(*sub, path + " " + sub->get_name(), valued);
}

}  // namespace

void PrintCompletionWords(const CLI::App& app)
{
    std::vector<std::string> commands;
    for (const CLI::App* command : app.get_subcommands({}))
        commands.push_back(command->get_name());
    std::vector<std::string> parameters;
    std::vector<std::string> writable;
    for (const torvane::ParameterInfo& parameter : torvane::Parameters()) {
        parameters.push_back(parameter.name);
        if (parameter.writable)
            writable.push_back(parameter.name);
    }
    std::vector<std::string> rates;
    for (const int rate : torvane::kRates)
        rates.push_back(std::to_string(rate));
    std::printf("commands\t%s\nparameters\t%s\nwritable\t%s\nrates\t%s\n", Joined(commands).c_str(),
                Joined(parameters).c_str(), Joined(writable).c_str(), Joined(rates).c_str());
    std::set<std::string> valued;
    for (const CLI::App* command : app.get_subcommands({}))
        PrintCommand(*command, command->get_name(), valued);
    std::printf("valued\t%s\n", Joined({valued.begin(), valued.end()}).c_str());
}

}  // namespace torvane::cli
