#pragma once
// How torvane's help reads, in the manner of git's: the list of commands,
// one line each, under their topics (torvane help, torvane --help, and on
// stderr for a bare torvane); each command's --help with its own options
// first and the common ones in a group at the end (CommonOptions.h), then
// its footer. help2man makes the manual page from these texts, and
// packaging/man/help-sections.sh reads their blocks: a heading that starts
// with "Commands" lists commands, one "  name  summary" line each.
#include <map>
#include <string>

#include <CLI/CLI.hpp>

#include "Registry.h"

namespace torvane::cli {

// The formatter of every command's help: the root's and a family's list
// their commands before their options.
class HelpFormatter : public CLI::Formatter {
public:
    HelpFormatter();
    // What `command`'s --help says first, in place of its one-line summary.
    void Describe(const CLI::App* command, std::string description);

    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override;
    std::string make_description(const CLI::App* app) const override;
    std::string make_subcommand(const CLI::App* sub) const override;
    std::string make_footer(const CLI::App* app) const override;

    // The usage line of `app` (torvane, or `path`: "torvane motion") and its
    // commands, without its options and footer.
    std::string CommandList(const CLI::App* app, const std::string& path) const;

private:
    std::string OptionGroups(const CLI::App* app, CLI::AppFormatMode mode) const;

    std::map<const CLI::App*, std::string> descriptions_;
};

// What torvane --help says first.
const char* ProgramDescription();
// The end of torvane --help: where to start, how ports and servos are chosen, the exit statuses.
std::string ProgramFooter();
// The end of each command's --help unless it tells its own exit statuses:
// how ports and servos are chosen, the exit statuses.
std::string CommonFooter();
// What no scan can show: two servos with one ID at one rate.
const char* UnseenServos();

}  // namespace torvane::cli
