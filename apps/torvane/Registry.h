#pragma once
// The commands of torvane. Each is defined in a file of its own and
// registered there, beside its code: its name, the one line the list of
// commands shows, what its --help says, its options and what runs it.
//
//   const Registration kScan{{.name = "scan", .summary = "...", .topic = Topic::Finding, .define = Define}};
//
// The parser (Parser.h) builds the command line from the registrations, and
// the help, the manual page (made from --help) and the bash completion
// (made from --completion-words) follow from them: a new command is a new
// file, and its line in the CMake list. A family (torvane motion) is a
// registration without `define`; its commands name it as their `family`.
//
// Registrations are static objects, made as the program starts; Commands()
// is read from main on. Not for several threads.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
}

namespace torvane::cli {

struct CommonOptions;
class Context;

// Where the list of commands shows a command: the topics in this order, the
// commands of each by name. A family's commands are listed in its own help.
enum class Topic { Finding, Settings, Moving, Robot };

// "Commands to find ports and servos", ...
const char* TopicTitle(Topic topic);

// What runs a command once its arguments are parsed; returns its exit
// status, or throws a torvane::Error (Failure.h).
using Runner = std::function<int(Context& context)>;

struct CommandDefinition {
    std::string_view name;  // "scan"; for torvane motion play: "play"
    std::string_view family{};  // "motion" for torvane motion play; empty for a command of its own
    std::string_view summary{};  // one line in the list of commands
    std::string_view description{};  // what its --help says first; the summary when empty
    Topic topic = Topic::Finding;
    // Adds the command's options and arguments to `command` (its own bound
    // to storage the runner keeps, the shared ones to `common`) and returns
    // the runner. Empty for a family, which only holds its commands.
    Runner (*define)(CLI::App& command, CommonOptions& common) = nullptr;
    // Text of its own at the end of its --help, or nullptr.
    std::string (*footer)() = nullptr;
    // Its footer tells its exit statuses: the common footer (ports, the servo
    // never guessed, exit statuses) is left out. A family's commands end
    // with their family's footer in its place.
    bool ownExitStatuses = false;
};

class Registration {
public:
    explicit Registration(const CommandDefinition& definition);
};

// Every command registered, as the lists show them: by topic, then by name;
// a family's commands by name, right after it.
std::vector<CommandDefinition> Commands();

// "motion play"; "scan".
std::string PathOf(const CommandDefinition& command);

}  // namespace torvane::cli
