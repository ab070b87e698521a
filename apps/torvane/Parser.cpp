/*
 * Turns argv into a Parsed: a runner to call, or an exit status when the answer has already been
 * printed. Each call builds a CLI11 tree from the registered commands, and every command that has
 * a define function leaves its runner in a map under its node of the tree. Parse then looks at the
 * raw words itself, before CLI11 does, to give better messages for missing and unknown commands.
 * After a successful parse the deepest chosen node picks the runner. The tree is gone when
 * ParseArguments returns, so a runner must own what it needs or refer to things that live longer.
 */
#include "Parser.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CompletionWords.h"
#include "Failure.h"
#include "Help.h"
#include "files/NearestWords.h"
#include "files/PrintableText.h"
#include "torvane/version.hpp"

namespace torvane::cli {
namespace {

// The subcommands' group in a family's help; a heading that starts with
// "Commands", as Help.h says.
const char* const kFamilyGroup = "Commands";

// Owns the CLI11 tree, the help formatter and the runners, all filled in by the constructor. The
// map's keys are addresses of nodes in app_, so they mean something only while this object lives.
class CommandLine {
public:
    explicit CommandLine(CommonOptions& common)
    {
        app_.formatter(help_);
        app_.set_help_flag("-h,--help", "print this help and exit");
        app_.set_version_flag("--version", std::string("torvane ") + TORVANE_VERSION_STRING,
                              "print the version and exit");
        app_.require_subcommand(1);
        // Footers are made when a help is shown, not on every run.
        app_.footer(std::function<std::string()>(ProgramFooter));
        // Needed only while the tree is built: families met so far, by name. A family must come
        // before its commands in Commands(), or Add throws a logic_error.
        std::map<std::string_view, CommandDefinition> families;
        for (const CommandDefinition& definition : Commands())
            Add(definition, families, common);
    }

    CLI::App& App() { return app_; }
    const HelpFormatter& Help() const { return *help_; }
    Runner RunnerOf(const CLI::App* command) const
    {
        const auto found = runners_.find(command);
        return found == runners_.end() ? Runner() : found->second;
    }

private:
    // Hangs one definition into the tree, below the root or below its family. A definition with a
    // define function is a command and gets a runner; one without is a family, which demands a
    // subcommand and is remembered for the definitions after it.
    void Add(const CommandDefinition& definition, std::map<std::string_view, CommandDefinition>& families,
             CommonOptions& common)
    {
        CLI::App* parent = &app_;
        const CommandDefinition* family = nullptr;
        if (!definition.family.empty()) {
            const auto found = families.find(definition.family);
            if (found == families.end())
                throw std::logic_error("torvane " + PathOf(definition) + ": no family " +
                                       std::string(definition.family) + " is registered");
            family = &found->second;
            parent = app_.get_subcommand(std::string(definition.family));
        }
        CLI::App* command = parent->add_subcommand(std::string(definition.name), std::string(definition.summary));
        command->group(family ? kFamilyGroup : TopicTitle(definition.topic));
        // The footer is made when a help is shown, long after the families map is gone, so the
        // lambda holds copies of both definitions instead of the pointer.
        command->footer([definition, family = family ? std::optional(*family) : std::nullopt] {
            return FooterOf(definition, family ? &*family : nullptr);
        });
        if (!definition.description.empty())
            help_->Describe(command, std::string(definition.description));
        if (definition.define) {
            runners_[command] = definition.define(*command, common);
        } else {
            command->require_subcommand(1);
            families[definition.name] = definition;
        }
    }

    // Puts the command's own footer first, then one ending: the family's footer if it has one,
    // else nothing for a command with ownExitStatuses, else the common footer. A family's footer
    // thus wins over ownExitStatuses. The blank line comes only between two parts that both have
    // text.
    static std::string FooterOf(const CommandDefinition& definition, const CommandDefinition* family)
    {
        const std::string own = definition.footer ? definition.footer() : "";
        const std::string end = family && family->footer     ? family->footer()
                                : definition.ownExitStatuses ? ""
                                                             : CommonFooter();
        return own.empty() || end.empty() ? own + end : own + "\n\n" + end;
    }

    CLI::App app_{ProgramDescription(), "torvane"};
    std::shared_ptr<HelpFormatter> help_ = std::make_shared<HelpFormatter>();
    std::map<const CLI::App*, Runner> runners_;
};

void Say(const std::string& message) { std::fprintf(stderr, "torvane: %s\n", files::Printable(message).c_str()); }

std::vector<std::string> NamesOf(const CLI::App& app)
{
    std::vector<std::string> names;
    // The empty filter makes CLI11 return every subcommand; without an argument, get_subcommands
    // returns only those the parse has met, which is what Deepest uses.
    for (const CLI::App* command : app.get_subcommands({}))
        names.push_back(command->get_name());
    return names;
}

// "torvane" and "torvane motion": how messages name a command.
std::string CommandPath(const CLI::App* app)
{
    return app->get_parent() ? CommandPath(app->get_parent()) + " " + app->get_name() : app->get_name();
}

// The unknown command of `words` below `app`, with the nearest ones; nothing
// when each word names a command (or is an option).
std::optional<std::string> UnknownCommand(const CLI::App& app, const std::vector<std::string>& words)
{
    const CLI::App* within = &app;
    for (const std::string& word : words) {
        // The walk ends at a command without subcommands, since the words after it are its
        // arguments, and at the first option, whose value could look like a command.
        if (within->get_subcommands({}).empty() || word.empty() || word.front() == '-')
            return std::nullopt;
        const std::vector<std::string> names = NamesOf(*within);
        if (std::find(names.begin(), names.end(), word) == names.end()) {
            // Drops the program's name and the space after it: "torvane motion" becomes "motion ",
            // so a mistyped word is quoted together with its family. At the root there is no
            // prefix.
            const std::string prefix =
                    within == &app ? "" : CommandPath(within).substr(app.get_name().size() + 1) + " ";
            std::vector<std::string> nearest;
            for (const std::string& name : files::NearestWords(word, names))
                nearest.push_back(prefix + name);
            const std::string suggestion =
                    nearest.empty() ? "" : ": did you mean " + files::Alternatives(nearest) + "?";
            std::string list;
            for (const std::string& name : names)
                list += (list.empty() ? "" : ", ") + name;
            return "unknown command \"" + Shown(prefix + word) + "\"" + suggestion + " (the commands " +
                   (within == &app ? "" : "of " + CommandPath(within) + " ") + "are " + list + ")";
        }
        // The name was found above, so this lookup cannot throw.
        within = within->get_subcommand(word);
    }
    return std::nullopt;
}

// The command the parse ended in: the root, a family, or a command.
const CLI::App* Deepest(const CLI::App& app)
{
    const std::vector<CLI::App*> chosen = app.get_subcommands();
    return chosen.empty() ? &app : Deepest(*chosen.front());
}

// A bare torvane, or a family without its command: the commands to choose from, on stderr.
Parsed MissingCommand(CommandLine& line, const CLI::App* within)
{
    const std::string path = CommandPath(within);
    std::fputs(line.Help().CommandList(within, path).c_str(), stderr);
    // Keeps the leading space: "torvane motion" gives " motion" and the hint "torvane help
    // motion", while the root gives "" and plain "torvane help".
    const std::string below = path.substr(line.App().get_name().size());
    Say("give a command" + (below.empty() ? "" : " of " + path) + " (torvane help" + below + " tells more)");
    return {{}, 2};
}

// The order of the checks matters: no words, completion words, unknown command, and only then
// CLI11. argc must be at least 1, as the words start after the program's name.
Parsed Parse(CommandLine& line, int argc, const char* const* argv)
{
    CLI::App& app = line.App();
    const std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty())
        return MissingCommand(line, &app);
    if (words.front() == kCompletionWordsFlag) {
        PrintCompletionWords(app);
        return {{}, 0};
    }
    // Runs before the parse, so an unknown command gets its suggestions, and is reported even when
    // --help follows it.
    if (const auto unknown = UnknownCommand(app, words)) {
        Say(*unknown);
        return {{}, 2};
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& done) {
        return {{}, app.exit(done)};
    } catch (const CLI::ParseError& error) {
        const CLI::App* deepest = Deepest(app);
        // CLI11 throws RequiredError for a missing option as well as for a missing subcommand.
        // Only when the node reached has subcommands is the list of commands the right answer.
        if (dynamic_cast<const CLI::RequiredError*>(&error) && !deepest->get_subcommands({}).empty())
            return MissingCommand(line, deepest);
        Say(WithArgumentsCut(error.what(), argc, argv) + " (see " + CommandPath(deepest) + " --help)");
        return {{}, 2};
    }
    return {line.RunnerOf(Deepest(app)), 0};
}

}  // namespace

Parsed ParseArguments(int argc, const char* const* argv, CommonOptions& common)
{
    CommandLine line(common);
    // torvane help [COMMAND...] is torvane [COMMAND...] --help (and torvane help help is torvane --help).
    if (argc > 1 && std::string(argv[1]) == "help") {
        std::vector<const char*> asked(argv, argv + argc);
        // Drops each leading "help", so "torvane help help scan" is parsed as "torvane scan
        // --help". The vector borrows argv's strings and outlives the Parse call that reads them.
        while (asked.size() > 1 && std::string(asked[1]) == "help")
            asked.erase(asked.begin() + 1);
        asked.push_back("--help");
        return Parse(line, static_cast<int>(asked.size()), asked.data());
    }
    return Parse(line, argc, argv);
}

// Replaces, in a message, the arguments that Shown would alter; the others are skipped.
std::string WithArgumentsCut(const std::string& message, int argc, const char* const* argv)
{
    std::string cut = message;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (Shown(argument) == argument)
            continue;
        const std::string shown = Shown(argument);
        // The search goes on behind the text just put in. Otherwise a shown form that still
        // contains the argument would be found again without end.
        for (std::size_t at = cut.find(argument); at != std::string::npos; at = cut.find(argument, at + shown.size()))
            cut.replace(at, argument.size(), shown);
    }
    return cut;
}

}  // namespace torvane::cli
