// torvane robot: the family of the commands on a robot file's joints (check,
// pose, move, setup, calibrate, limits), each in a file of its own; this is
// its entry in the list and the footer its commands share.
#include "Registry.h"

namespace torvane::cli {
namespace {

std::string Footer()
{
    return "A robot file is YAML written by hand (man 5 torvane-robot), never rewritten by torvane:\n"
           "  torvane_robot: 1\n"
           "  name: biped\n"
           "  lines:\n"
           "    legs: {port: COM4, rate: 1250000}\n"
           "  joints:\n"
           "    left_knee: {line: legs, id: 3, limits_deg: [-90, 10]}\n"
           "    right_knee: {line: legs, id: 4, reverse: true}\n"
           "A file with a fault is refused whole before anything is sent, naming its line and field. For\n"
           "one run, --line legs=COM7 puts a line on another port. Angles are degrees from each joint's\n"
           "calibrated zero (7500 until calibrated), negated for a reversed joint; every target is checked\n"
           "against the joint's range and its servo's limiters before any is sent.\n"
           "\n"
           "Exit status: 0 done; 1 a joint's servo did not answer, is missing or in the way, or refused;\n"
           "2 wrong usage or a robot, calibration or motion file that cannot be read or is not valid (nothing\n"
           "is sent); 3 a line's port could not be opened, gave no echo, failed or went away; 130 stopped by\n"
           "Ctrl+C or SIGTERM.";
}

const Registration kRegistered{{
        .name = "robot",
        .summary = "check, pose, move, set up and calibrate a robot's joints by name",
        .description = "work with a robot's joints by name, in degrees, on the lines its robot file names; see "
                       "torvane robot COMMAND --help",
        .topic = Topic::Robot,
        .footer = Footer,
        .ownExitStatuses = true,
}};

}  // namespace
}  // namespace torvane::cli
