// torvane motion: the family of the commands on motion files (record, play,
// show), each in a file of its own; this is its entry in the list and the
// footer its commands share.
#include "Registry.h"

namespace torvane::cli {
namespace {

// Stands in for the common footer, so it has to tell the exit statuses itself. They follow from
// RunMotionRecord and RunMotionPlay: a bad file or play option goes through FailUsage (2), a
// signal through kInterrupted (130), and a change there needs one here. The lines are broken by
// hand: neighbouring literals join with nothing between them, so only a written \n starts a new
// line.
std::string Footer()
{
    return "A motion file is JSON: {\"torvane_motion\": 1, \"rate\": 1250000, \"servos\": {\"3\": \"left knee\"},\n"
           "\"frames\": [{\"name\": \"stand\", \"duration_ms\": 800, \"positions\": {\"3\": 7500}, \"speed\": {\"3\": "
           "60},\n"
           "\"stretch\": {\"3\": 40}, \"ease\": \"smooth\"}]}. The first frame lists every servo; a later one may "
           "leave\n"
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
}

// The family's entry has no define, so it brings no options or runner of its own. ownExitStatuses
// goes with Footer: without it the help would count as one that does not tell its statuses.
const Registration kRegistered{{
        .name = "motion",
        .summary = "record poses into a motion file, play it back, or show it",
        .description = "record poses into a motion file, play it back on the servos, or show it; see torvane motion "
                       "COMMAND --help",
        .topic = Topic::Moving,
        .footer = Footer,
        .ownExitStatuses = true,
}};

}  // namespace
}  // namespace torvane::cli
