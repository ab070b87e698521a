/*
 * Lays out the help of the program and its commands on top of CLI11's formatter, and holds the
 * longer texts they share. make_help joins description, usage, arguments or command list, options
 * and footer. Descriptions given through Describe replace CLI11's own there, so they must be set
 * before help is asked for. The footer functions build their text from the same constants, which
 * keeps the program's help and the commands' help in agreement.
 */
#include "Help.h"

#include "CommonOptions.h"

namespace torvane::cli {
namespace {

// Where a command's summary starts in a list of commands.
constexpr std::size_t kSummaryColumn = 13;

// Used by both ProgramFooter and CommonFooter, so a change here shows in the program's help and in
// the common footer alike.
const char* const kChoosing =
        "Ports are named as the window names them (COM1, COM9, ...; `torvane ports` lists them)\n"
        "or given as device paths (/dev/ttyUSB0). Without --port, $TORVANE_PORT names the port,\n"
        "else the only port present is used.\n"
        "\n"
        "The servo is never guessed. Without --id the line is scanned (every ID at every rate, or\n"
        "at --rate) and exactly one servo must answer; with --id alone, exactly one rate. When\n"
        "several answer, nothing is written and they are listed (status 2): choose one with --id\n"
        "and --rate. An ID or rate write onto a slot another servo holds (its new ID at any rate,\n"
        "its ID at the new rate) is refused before anything is written (status 1). Two servos\n"
        "with one ID at one rate cannot be seen: see torvane scan --help.";

const char* const kExitStatuses =
        "Exit status: 0 done; 1 the servo did not answer or refused; 2 wrong usage, several\n"
        "servos where one was meant, or a file that cannot be read or written; 3 no port, several\n"
        "and none named, the port could not be opened or failed, or no echo came back (the\n"
        "adapter's TX and RX must both be on the servo line); 130 stopped by Ctrl+C or SIGTERM\n"
        "(nothing is sent after it). Ctrl+C is how torvane follow ends: with status 0.";

// Kept apart from the other two texts because CommonFooter leaves it out; UnseenServos hands it
// out alone.
const char* const kUnseen =
        "What no scan can show: two servos with one ID at one rate answer every probe at once, and\n"
        "on the line their answers merge (the AND of two well-formed answers is well-formed), so\n"
        "they are listed as one servo, and every command to that ID reaches both (a block written\n"
        "to them mixes their settings). No program can tell them apart. To find them, put one\n"
        "servo at a time on the line and scan it. Servos that share an ID at different rates are\n"
        "each listed: give one of them another ID before moving either to the other's rate.";

}  // namespace

HelpFormatter::HelpFormatter() { label("SUBCOMMAND", "COMMAND"); }

void HelpFormatter::Describe(const CLI::App* command, std::string description)
{
    // The key is the command's address, so the CLI::App must stay where it is for as long as help
    // may be shown. A second call for the same command replaces the first text.
    descriptions_[command] = std::move(description);
}

std::string HelpFormatter::make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const
{
    // CLI11 asks for this mode when it prints a subcommand inside an expanded listing, where usage
    // and footer would be repeated for each one.
    if (mode == CLI::AppFormatMode::Sub)
        return make_expanded(app);
    std::string help = make_description(app) + make_usage(app, std::move(name));
    // The empty filter selects all subcommands defined, whereas the call without an argument gives
    // those seen on the command line. A command without subcommands shows its positionals; the
    // program shows its command list instead.
    if (app->get_subcommands({}).empty())
        help += make_positionals(app) + OptionGroups(app, mode);
    else
        help += make_subcommands(app, mode) + OptionGroups(app, mode);
    return help + "\n" + make_footer(app);
}

std::string HelpFormatter::make_description(const CLI::App* app) const
{
    // The longer text is for the command's own help. Command lists read get_description directly
    // and so keep the short summary; a command without an entry falls back to CLI11's text.
    const auto described = descriptions_.find(app);
    return described == descriptions_.end() ? CLI::Formatter::make_description(app) : described->second + "\n";
}

std::string HelpFormatter::make_subcommand(const CLI::App* sub) const
{
    std::string name = "  " + sub->get_name();
    // "  doctor" is 8 characters and is padded to 13, where the summary starts. A name too long
    // for the column still gets two spaces, pushing its own summary to the right instead of
    // running into it.
    name.resize(std::max(name.size() + 2, kSummaryColumn), ' ');
    return name + sub->get_description() + "\n";
}

// A footer made when it is shown ends with a newline of its own.
std::string HelpFormatter::make_footer(const CLI::App* app) const
{
    std::string footer = app->get_footer();
    // Stripping all trailing newlines and adding one back gives both kinds of footer the same
    // ending. An empty footer stays empty and adds no blank line.
    while (!footer.empty() && footer.back() == '\n')
        footer.pop_back();
    return footer.empty() ? "" : footer + "\n";
}

// The command's own options first, the common ones last.
std::string HelpFormatter::OptionGroups(const CLI::App* app, CLI::AppFormatMode mode) const
{
    std::string own;
    std::string common;
    // Each group goes to one of two strings, so the common options end up last whatever order the
    // groups were registered in.
    for (const std::string& group : app->get_groups()) {
        const auto options = app->get_options([&](const CLI::Option* option) {
            return option->get_group() == group && option->nonpositional() &&
                   (mode != CLI::AppFormatMode::Sub || option != app->get_help_ptr());
        });
        // An unnamed group is CLI11's way of hiding options, and kSpellingsGroup is held back in
        // the same manner. Groups left empty by the filter would print a bare heading.
        if (group.empty() || group == kSpellingsGroup || options.empty())
            continue;
        (group == kCommonGroup ? common : own) += make_group(group, false, options);
    }
    return own + common;
}

std::string HelpFormatter::CommandList(const CLI::App* app, const std::string& path) const
{
    // Just the usage and the commands, without description, options or footer; path is the name
    // shown in the usage line.
    return make_usage(app, path) + make_subcommands(app, CLI::AppFormatMode::Normal);
}

const char* ProgramDescription()
{
    return "Sets up and tries out Vesk 3.0 servos on a serial line: finds them, reads and writes their ID,\n"
           "rate, parameters and offset, saves and loads .SVB files, moves them and follows their position.";
}

std::string ProgramFooter()
{
    // The first piece must be a std::string: the constants are plain pointers, and two of those
    // cannot be joined with +.
    return std::string("torvane help COMMAND (or torvane COMMAND --help) tells a command's options.\n\n") +
           "When a scan finds nothing, start with torvane doctor: it checks the user's group, USB adapters\n"
           "lost to brltty or their driver, ports held by another program, the port-map directory and the\n"
           "adapter's latency; with --port also the line's echo at each rate and what a scan costs there.\n"
           "Each check says ok, warning or problem, and what fixes it (exit status 1 on a problem).\n\n" +
           kChoosing + "\n\n" + kExitStatuses + "\n\n" +
           "A bare torvane lists the commands on stderr and ends with status 2, a command missing;\n" +
           "torvane help lists them on stdout, with status 0.\n\n" + kUnseen;
}

// Returns a fresh string on each call, while UnseenServos returns a pointer to static text that
// the caller must not free.
std::string CommonFooter() { return std::string(kChoosing) + "\n\n" + kExitStatuses; }

const char* UnseenServos() { return kUnseen; }

}  // namespace torvane::cli
