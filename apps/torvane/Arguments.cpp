/*
 * Describes the whole command line to CLI11 and turns argv into an Invocation. ParseArguments
 * builds one CLI::App, and the Add functions hang the commands on it, each binding its options to
 * fields of the same Invocation and recording its App and Command in one list. Parsing fills the
 * fields, and a walk over that list then tells which command was given. The list's order matters,
 * since a parent command has to stand before its own commands. Help, version and usage errors end
 * here with an exit status; carrying out a command is left to the caller.
 */
#include "Arguments.h"

#include <CLI/CLI.hpp>

#include <climits>
#include <cstdio>
#include <utility>

#include "servo/Offset.h"
#include "servo/ParameterTable.h"
#include "servo/RateTable.h"
#include "torvane/version.hpp"

namespace torvane::cli {
namespace {

// Copies the bit rates out of the servo table as plain ints for CLI::IsMember, so --rate, --rates
// and the rate command's --set accept exactly the table's rates. The help texts spell the rates
// out by hand and have to be changed along with the table.
std::vector<int> Rates()
{
    std::vector<int> rates;
    for (const servo::LineRate& rate : servo::kRateTable)
        rates.push_back(rate.bitsPerSecond);
    return rates;
}

// Add gives this footer to every command; those that need another one replace it or put their own
// text before it. It has no newline at its end, so whoever appends to it adds one. The status 2
// for wrong usage that it promises is returned by ParseArguments.
const char* const kFooter = "Ports are named as the window names them (COM1, COM9, ...; `torvane ports` lists them)\n"
                            "or given as device paths (/dev/ttyUSB0). Without --port, $TORVANE_PORT names the port,\n"
                            "else the only port present is used.\n"
                            "\n"
                            "The servo is never guessed. Without --id the line is scanned (every ID at every rate, or\n"
                            "at --rate) and exactly one servo must answer; with --id alone, exactly one rate. When\n"
                            "several answer, nothing is written and they are listed (status 2): choose one with --id\n"
                            "and --rate. An ID or rate write onto a slot another servo holds (its new ID at any rate,\n"
                            "its ID at the new rate) is refused before anything is written (status 1). Two servos\n"
                            "with one ID at one rate cannot be seen: see torvane scan --help.\n"
                            "\n"
                            "Exit status: 0 done; 1 the servo did not answer or refused; 2 wrong usage, several\n"
                            "servos where one was meant, or a file that cannot be read or written; 3 no port, several\n"
                            "and none named, the port could not be opened or failed, or no echo came back (the\n"
                            "adapter's TX and RX must both be on the servo line); 130 stopped by Ctrl+C or SIGTERM\n"
                            "(nothing is sent after it).";

// Ends with a newline, unlike kFooter, so that one more "\n" before kFooter leaves a single blank
// line in the scan help.
const char* const kScanFooter =
        "What no scan can show: two servos with one ID at one rate answer every probe at once, and\n"
        "on the line their answers merge (the AND of two well-formed answers is well-formed), so\n"
        "they are listed as one servo, and every command to that ID reaches both (a block written\n"
        "to them mixes their settings). No program can tell them apart. To find them, put one\n"
        "servo at a time on the line and scan it. Servos that share an ID at different rates are\n"
        "each listed: give one of them another ID before moving either to the other's rate.\n";

// Stands in place of kFooter for doctor rather than before it, because its exit statuses differ:
// here 1 means that a problem was found. It therefore has to carry its own status list.
const char* const kDoctorFooter =
        "Checks, one line each: ok, warning or problem, what was found and the command that fixes it:\n"
        "  group         may you open the ports: in the device's group (dialout), in it only after a new\n"
        "                login, or not in it\n"
        "  lost_adapter  a USB serial adapter (CH340, CP210x, FTDI, PL2303, CDC) with no serial port,\n"
        "                taken by brltty's udev rule or not taken by its driver\n"
        "  port_busy     the process that holds a port, or a virtual line left exclusive by a program\n"
        "                that ended\n"
        "  port_map      whether the port-map directory is trusted, and why not\n"
        "  latency       the adapter's latency timer, where sysfs shows one\n"
        "  ports, port   no serial port at all; the --port that is not there or cannot be opened\n"
        "With --port, the line itself (only reads are sent, which change nothing):\n"
        "  low_latency   whether the driver took the low-latency request on opening\n"
        "  echo          at each rate: the echo of ID reads back exactly (its round trip, median and\n"
        "                worst of a few reads), garbled (the adapter cannot run the rate) or missing\n"
        "                (wiring, power)\n"
        "  latency       how late the adapter delivers what it receives\n"
        "  scan          what a scan of every ID at every rate costs on this adapter\n"
        "  servos        the servos a scan finds at the rates where the ID read was answered (an\n"
        "                answer to the ID read alone names none: two servos read as the AND of theirs)\n"
        "\n"
        "Exit status: 0 no problem found (warnings may be); 1 a problem was found; 2 wrong usage;\n"
        "130 stopped by Ctrl+C.";

// The parameter table for `get --help` and `set --help`.
std::string ParameterFooter()
{
    // Built from servo::kParameters at run time, so a parameter added to the table shows up in the
    // help of get and set without a change here.
    std::string text = "Parameters:\n";
    for (const servo::Parameter& parameter : servo::kParameters) {
        std::string line = "  " + std::string(parameter.name);
        // Makes the name column exactly 16 characters wide, two of them the indent. "  stretch"
        // has 9 and gets 7 spaces. resize also cuts, so a name longer than 14 characters would
        // lose its end and one of exactly 14 would touch its label.
        line.resize(16, ' ');
        line += std::string(parameter.label) + ", ";
        // A read-only parameter cannot be set, so its range is left out; its unit, if it has one,
        // is still printed below.
        if (parameter.role == servo::Role::ReadOnly)
            line += "read only";
        else
            line += std::to_string(parameter.min) + ".." + std::to_string(parameter.max);
        if (!parameter.unit.empty())
            line += " " + std::string(parameter.unit);
        text += line + "\n";
    }
    return text;
}

// The lowest of three layers: AddServoOptions calls AddLineOptions, which calls this. A command
// calls just one of the three, because CLI11 throws when an option name is added twice to the same
// command.
void AddOutputOptions(CLI::App& command, CommonOptions& common)
{
    command.add_flag("--json", common.json,
                     "one JSON object per line on stdout, for scripts; a failure ends with {\"error\": ..., "
                     "\"status\": EXIT-STATUS} there too");
    command.add_option("--dir", common.portMapDirectory,
                       "port-map directory of COM<n> links (default: $XDG_RUNTIME_DIR/torvane/ports, else "
                       "/tmp/torvane-<uid>/ports)");
}

// For commands that use a line but do not single out one servo by --id and --rate: scan and motion
// play call it directly. It brings the output options along.
void AddLineOptions(CLI::App& command, CommonOptions& common)
{
    command.add_option("--port", common.port,
                       "port name as the window shows it (COM9) or device path (/dev/ttyUSB0); default: "
                       "$TORVANE_PORT, else the only port present")
            ->envname("TORVANE_PORT");
    // A value outside 1..60000 fails while parsing and ends as a usage error with status 2. Zero
    // is refused too, so "no wait" cannot be asked for.
    command.add_option("--timeout", common.timeoutMs,
                       "wait this long for each answer, in ms (default: the exchange's wire time plus the adapter's "
                       "latency, learnt from the echo, plus a few ms)")
            ->check(CLI::Range(1, 60000));
    AddOutputOptions(command, common);
}

// The full set for commands aimed at a servo: --id and --rate on top of the line and output
// options. Neither is required here, as leaving one out asks for a scan or a probe.
void AddServoOptions(CLI::App& command, CommonOptions& common)
{
    AddLineOptions(command, common);
    command.add_option("--id", common.id, "the servo's ID, 0..31 (default: the only servo on the line)")
            ->check(CLI::Range(0, 31));
    command.add_option("--rate", common.rate, "the line's bit rate: 115200, 625000 or 1250000 (default: probed)")
            ->check(CLI::IsMember(Rates()));
}

using Subcommands = std::vector<std::pair<CLI::App*, Command>>;

// Creates a command under `app`, which may itself be a command: AddGroups passes `motion`.
// ParseArguments later tells the levels apart by the parent. The App belongs to its parent, so the
// returned reference and the stored pointer stay valid as long as the root app lives.
CLI::App& Add(CLI::App& app, Subcommands& subcommands, Command command, const char* name, const char* what)
{
    CLI::App* sub = app.add_subcommand(name, what);
    // Only a default: a later footer() call on the returned command replaces this text, it does
    // not add to it.
    sub->footer(kFooter);
    subcommands.emplace_back(sub, command);
    return *sub;
}

void AddDoctor(CLI::App& app, Subcommands& subs, Invocation& in)
{
    CLI::App& doctor = Add(app, subs, Command::Doctor, "doctor",
                           "first-contact checks when a scan finds nothing: group, adapters, busy ports, latency; "
                           "with --port the line's echo");
    // Added by itself instead of through AddLineOptions, because here a missing port does not mean
    // "the only one present" but a check of the whole machine. Doctor therefore has no --timeout
    // either.
    doctor.add_option("--port", in.common.port,
                      "also check this port's line: name (COM101) or device path (/dev/ttyUSB0); default: check "
                      "the machine and every port, without opening any");
    AddOutputOptions(doctor, in.common);
    doctor.footer(kDoctorFooter);
}

void AddLine(CLI::App& app, Subcommands& subs, Invocation& in)
{
    // Listing ports opens no line to a servo, so this command gets the output options alone.
    AddOutputOptions(Add(app, subs, Command::Ports, "ports",
                         "list the serial ports: name, device, what it is, the servo rates a built-in UART's clock can "
                         "make, and whether it can be opened"),
                     in.common);
    AddDoctor(app, subs, in);

    CLI::App& scan = Add(app, subs, Command::Scan, "scan",
                         "find every servo on the line: a harmless read to each ID at each rate; probes answered badly "
                         "are listed, rates the port cannot run are skipped with a warning, and a rate without echo "
                         "fails with status 3");
    AddLineOptions(scan, in.common);
    // The text is split at the commas before the check, so 115200,1250000 becomes two values and
    // each has to be in the rate table.
    scan.add_option("--rates", in.scanRates, "the rates to try, e.g. 115200,1250000 (default: all three)")
            ->delimiter(',')
            ->check(CLI::IsMember(Rates()));
    // Unlike --id this carries no range check, since the text may hold ranges such as 0-5,9 and
    // not just single numbers.
    scan.add_option("--ids", in.scanIds, "the IDs to try: a list of IDs and ranges, e.g. 3,17 or 0-5,9 (default 0-31)");
    scan.add_flag("--read", in.scanRead,
                  "also read and print each servo's parameters, and its live stretch beside the block's");
    scan.footer(std::string(kScanFooter) + "\n" + kFooter);

    CLI::App& id = Add(app, subs, Command::Id, "id",
                       "print the servo's ID, or give it a new one (refused while other servos answer at its rate, "
                       "or when the new ID answers at any rate)");
    AddServoOptions(id, in.common);
    // newValue is shared by the --set of id, rate and offset, and what it means follows from the
    // command. With `id --id 3 --set 7`, common.id is 3, the servo to find, and newValue is 7, the
    // ID to give it. Each --set has its own check, as the field itself cannot tell an ID from a
    // rate.
    id.add_option("--set", in.newValue, "the new ID, 0..31")->check(CLI::Range(0, 31));

    CLI::App& rate = Add(app, subs, Command::Rate, "rate",
                         "print the servo's bit rate, or change it (refused when its ID answers at the new rate)");
    AddServoOptions(rate, in.common);
    rate.add_option("--set", in.newValue, "the new rate: 115200, 625000 or 1250000")->check(CLI::IsMember(Rates()));
}

void AddSettings(CLI::App& app, Subcommands& subs, Invocation& in)
{
    CLI::App& get = Add(app, subs, Command::Get, "get",
                        "read the parameter block and print every parameter, or the named ones, with units");
    AddServoOptions(get, in.common);
    // The same field takes bare names here and PARAM=VALUE texts for set. Neither form is checked
    // against the parameter table at this point, so an unknown name passes the parser.
    get.add_option("PARAM", in.parameters, "parameters by name (default: all)");
    get.footer(ParameterFooter() + "\n" + kFooter);

    CLI::App& set = Add(app, subs, Command::Set, "set",
                        "change parameters: the block is read, checked and written back with only these changed");
    AddServoOptions(set, in.common);
    // Required, so `set` without any change is a usage error, whereas `get` without names means
    // all of them.
    set.add_option("PARAM=VALUE", in.parameters, "e.g. stretch=80 limit-high=11000")->required();
    set.add_flag("--dry-run", in.dryRun, "print the changes; write nothing");
    set.footer(ParameterFooter() + "\n" + kFooter);

    CLI::App& offset = Add(app, subs, Command::Offset, "offset", "print the neutral offset, or write a new one");
    AddServoOptions(offset, in.common);
    // The check uses the servo constants but the help text has its numbers typed in, so a change
    // of kLowestOffset or kHighestOffset needs the text changed too.
    offset.add_option("--set", in.newValue, "the new offset, 190..250")
            ->check(CLI::Range(servo::kLowestOffset, servo::kHighestOffset));
}

void AddFiles(CLI::App& app, Subcommands& subs, Invocation& in)
{
    CLI::App& dump = Add(app, subs, Command::Dump, "dump",
                         "save the servo's settings as an .SVB file, byte for byte as the window saves them");
    AddServoOptions(dump, in.common);
    // Optional here and required for load: without FILE, in.file keeps its initial value, which
    // the help describes as writing to stdout.
    dump.add_option("FILE", in.file,
                    "the file (default: stdout); an existing file is replaced only when it is an "
                    ".SVB file");

    CLI::App& load = Add(app, subs, Command::Load, "load",
                         "program an .SVB file into the servo; a value out of its range refuses the whole file, "
                         "keys the file lacks take their defaults (listed first)");
    AddServoOptions(load, in.common);
    load.add_option("FILE", in.file, "the .SVB file")->required();
    load.add_flag("--dry-run", in.dryRun, "print the changes; write nothing");
    load.add_flag("--only-present", in.onlyPresent, "change only the parameters the file has");
}

// Used by motion and its three commands in place of kFooter, since the meanings of statuses 1 and
// 2 are worded for several servos and a motion file.
const char* const kMotionFooter =
        "A motion file is JSON: {\"torvane_motion\": 1, \"rate\": 1250000, \"servos\": {\"3\": \"left knee\"},\n"
        "\"frames\": [{\"name\": \"stand\", \"duration_ms\": 800, \"positions\": {\"3\": 7500}, \"speed\": {\"3\": "
        "60},\n"
        "\"stretch\": {\"3\": 40}, \"ease\": \"smooth\"}]}. The first frame lists every servo; a later one may leave\n"
        "a servo out (it holds its target). Each field and servo is given once, an ID as a plain number.\n"
        "A play never sends the free request unless --free-at-end. A missed answer is resent (a target by\n"
        "the next tick) and counted in the report; a servo that misses five in a row has stopped answering.\n"
        "A recording checks that FILE can be written before it lets the servos go, and tells their\n"
        "positions when the save fails after.\n"
        "\n"
        "Exit status: 0 done; 1 a servo did not answer (named, with the frame played; the others hold\n"
        "their last targets); 2 wrong usage, a motion file that cannot be read or written or is not\n"
        "valid (frame and field named), or a target outside a servo's limiters (nothing is sent); 3 the\n"
        "port could not be opened, failed or went away; 130 stopped by Ctrl+C or SIGTERM (the servos\n"
        "hold their last targets).";

const char* const kIdListHelp = "the servos' IDs: a list of IDs and ranges, e.g. 3,4 or 0-5,9";

// Adds the commands that work on several servos. These take --ids, a list, which is kept in
// in.ids, apart from the scan's in.scanIds.
void AddGroups(CLI::App& app, Subcommands& subs, Invocation& in)
{
    CLI::App& pose = Add(app, subs, Command::Pose, "pose",
                         "let several servos go, so they can be posed by hand, and print their positions (the free "
                         "request is the only way the line tells a position without moving the servo)");
    AddServoOptions(pose, in.common);
    pose.add_option("--ids", in.ids, std::string(kIdListHelp) + " (default: every servo a scan finds)");

    // The motion command only holds its own commands: it is listed first, so
    // the one of its commands given overrides it.
    CLI::App& motion = Add(app, subs, Command::MotionShow, "motion",
                           "record poses into a motion file, play it back on the servos, or show it; see torvane "
                           "motion COMMAND --help");
    // The root's requirement reaches one level only, so motion needs its own: `torvane motion`
    // alone is a usage error instead of running MotionShow without a file.
    motion.require_subcommand(1);
    motion.footer(kMotionFooter);
    CLI::App& record = Add(motion, subs, Command::MotionRecord, "record",
                           "let the servos go and append their positions to FILE as a frame (the file is created, "
                           "with the line's rate, when missing)");
    AddServoOptions(record, in.common);
    record.footer(kMotionFooter);
    record.add_option("FILE", in.file, "the motion file (JSON)")->required();
    // Required here, though pose may leave it out and take what a scan finds: the servos of a
    // recorded frame are to be named.
    record.add_option("--ids", in.ids, kIdListHelp)->required();
    record.add_option("--name", in.frameName, "the frame's name");
    record.add_option("--duration", in.durationMs, "the frame's duration in ms (default 1000)")
            ->check(CLI::Range(1, 3600000));

    CLI::App& play = Add(motion, subs, Command::MotionPlay, "play",
                         "play a motion file: every servo found and every target checked against its limiters "
                         "first, then the first frame at once and each later one interpolated at a steady tick; "
                         "Ctrl+C stops at once, the servos holding their last targets (never let go)");
    // No --id or --rate here: the motion file itself names its servos and its rate.
    AddLineOptions(play, in.common);
    play.footer(kMotionFooter);
    play.add_option("FILE", in.file, "the motion file (JSON)")->required();
    // Kept in playHz, apart from the hz of follow, so that the two commands can have different
    // defaults, 50 and 10.
    play.add_option("--hz", in.playHz, "ticks a second, 1..1000 (default 50)")->check(CLI::Range(1, 1000));
    play.add_option("--tempo", in.tempo, "play F times as fast: 2 halves every duration (0.01..100, default 1)")
            ->check(CLI::Range(0.01, 100.0));
    // Zero is a valid value with a meaning of its own, endless play, so the range starts there;
    // negative counts are refused.
    play.add_option("--loop", in.loops, "play it N times, 0 for until Ctrl+C (default 1)")
            ->check(CLI::Range(0, INT_MAX));
    play.add_flag("--free-at-end", in.freeAtEnd, "let the servos go once the motion has ended");
    play.add_flag("--dry-run", in.dryRun, "run every check and print the targets; send no target");

    // Shares its Command value with the motion entry above, so `motion show` comes out the same
    // whichever of the two entries sets it. It reads just a file and so has no port options.
    CLI::App& show = Add(motion, subs, Command::MotionShow, "show", "print a motion file's frames as a table");
    show.footer(kMotionFooter);
    show.add_option("FILE", in.file, "the motion file (JSON)")->required();
    AddOutputOptions(show, in.common);
}

void AddMotion(CLI::App& app, Subcommands& subs, Invocation& in)
{
    CLI::App& move = Add(app, subs, Command::Move, "move",
                         "send a target within the servo's limiters; print the position the servo reported");
    AddServoOptions(move, in.common);
    // The option is kept so that --angle can exclude it: both at once is a usage error. Neither is
    // marked required, so a move without any target passes the parser and has to be dealt with by
    // whoever runs the command.
    CLI::Option* position =
            move.add_option("TARGET", in.targets,
                            "POSITION: target in servo units, 7500 at the centre; or ID=POSITION for each of several "
                            "servos at one rate (3=7500 4=8000), each target sent at once");
    // The wide range is no travel limit; it refuses infinite and absurdly large numbers before
    // they are turned into servo units. The servo's own limiters are a separate matter.
    move.add_option("--angle", in.angle,
                    "target in degrees, decimals allowed, 0 at the centre (-135..135 on the window's slider)")
            ->check(CLI::Range(-1e9, 1e9))
            ->excludes(position);
    move.add_option("--speed", in.speed, "set the servo's live speed first, 0..127")->check(CLI::Range(0, 127));
    move.add_option("--stretch", in.stretch, "set the servo's live stretch first, 0..127")->check(CLI::Range(0, 127));

    AddServoOptions(Add(app, subs, Command::Free, "free", "let the servo's shaft go; print its position"), in.common);

    CLI::App& follow = Add(app, subs, Command::Follow, "follow",
                           "let the shaft go and stream time, position and angle (CSV, or JSON lines) until "
                           "Ctrl+C or --count; a missed answer misses a line, five in a row end it (status 1)");
    AddServoOptions(follow, in.common);
    follow.add_option("--hz", in.hz, "positions a second, at most as many as the line answers (default 10)")
            ->check(CLI::Range(1, 10000));
    follow.add_option("--count", in.count, "stop after this many positions")->check(CLI::Range(1, INT_MAX));
    AddGroups(app, subs, in);
}

}  // namespace

// Returns the Invocation with status 0 when there is a command to run. Without an Invocation the
// program is to end with the given status: 0 after help or version, 2 after a usage error. So the
// caller has to look at the Invocation first, as status 0 alone does not mean that there is
// something to run.
Parsed ParseArguments(int argc, const char* const* argv)
{
    // Declared before the app, whose options write into its fields by reference, so it has to stay
    // in place and outlive the parsing.
    Invocation in;
    CLI::App app{"Sets up and tries out Vesk 3.0 servos on a serial line: finds them, reads and writes their ID,\n"
                 "rate, parameters and offset, saves and loads .SVB files, moves them and follows their position.",
                 "torvane"};
    app.set_version_flag("--version", std::string("torvane ") + TORVANE_VERSION_STRING);
    // Exactly one command at the top level, so two commands in one call are refused.
    app.require_subcommand(1);
    app.footer(std::string("Each command's options: torvane COMMAND --help.\n\n") +
               "When a scan finds nothing, start with torvane doctor: it checks the user's group, USB adapters\n"
               "lost to brltty or their driver, ports held by another program, the port-map directory and the\n"
               "adapter's latency; with --port also the line's echo at each rate and what a scan costs there.\n"
               "Each check says ok, warning or problem, and what fixes it (exit status 1 on a problem).\n\n" +
               kFooter + "\n\n" + kScanFooter);
    Subcommands subs;
    AddLine(app, subs, in);
    AddSettings(app, subs, in);
    AddFiles(app, subs, in);
    AddMotion(app, subs, in);
    // Looks at the first word before CLI11 does, so that a mistyped command is answered with the
    // list of known ones. A first argument starting with '-' is left to the parser, which handles
    // --help and --version. An empty first argument also comes in here and is reported as unknown.
    if (argc > 1 && argv[1][0] != '-') {
        std::string names;
        bool known = false;
        for (const auto& [sub, command] : subs) {
            // Leaves out record, play and show, whose parent is motion: `torvane play` has to be
            // reported as unknown, and the list should offer only words that work in first place.
            if (sub->get_parent() != &app)
                continue;
            names += (names.empty() ? "" : ", ") + sub->get_name();
            known = known || sub->get_name() == argv[1];
        }
        if (!known) {
            std::fprintf(stderr, "torvane: unknown command \"%s\" (the commands are %s)\n", argv[1], names.c_str());
            return {std::nullopt, 2};
        }
    }
    try {
        // CLI11 reports help and version by throwing Success, which derives from ParseError. Its
        // handler has to come first, or --help would be printed as an error with status 2.
        // app.exit prints the text asked for and returns the status.
        app.parse(argc, argv);
    } catch (const CLI::Success& done) {
        return {std::nullopt, app.exit(done)};
    } catch (const CLI::ParseError& error) {
        // Holds the top-level commands met before the error, so the hint points at the closest
        // help known: a bad --id for move gives "torvane move --help", while a missing FILE for
        // motion play gives "torvane motion --help". With no command yet it is plain "torvane
        // --help".
        const auto chosen = app.get_subcommands();
        const std::string helpOf = chosen.empty() ? "torvane" : "torvane " + chosen.front()->get_name();
        std::fprintf(stderr, "torvane: %s (see %s --help)\n", error.what(), helpOf.c_str());
        return {std::nullopt, 2};
    }
    // No break on a match, because the last one has to win. For `motion play FILE` both motion and
    // play count as parsed: motion sets MotionShow first, then play, added after it, sets
    // MotionPlay. Adding a command before its parent would turn this round.
    for (const auto& [sub, command] : subs)
        if (sub->parsed())
            in.command = command;
    return {in, 0};
}

}  // namespace torvane::cli
