#pragma once
// Torvane for C++ programs: Vesk 3.0 servos on a half-duplex serial line, by
// the same concepts as the Python module and the torvane command line, which
// stand on this library alone.
//
// Compatibility: libtorvane is a static library. Within one major version
// (TORVANE_VERSION_MAJOR) a program that builds against these headers builds
// against every later release, and means the same; there is no promise about
// the binary interface: rebuild a program against the release it links.
//
//   #include <torvane/torvane.hpp>
//
//   torvane::Line line("COM9");                  // "" opens the only port there is
//   for (const torvane::FoundServo& s : line.Scan())
//       std::cout << s.id << ' ' << s.rate << '\n';
//   torvane::Servo servo = line.ServoAt(17, 625000);
//   servo.Set({{"stretch", 60}, {"punch", 2}});
//   int at = servo.MoveToAngle(30.0);
//
// The headers, each standing alone:
//   torvane/version.hpp   TORVANE_VERSION_MAJOR, _MINOR, _PATCH, _STRING; Version() at run time
//   torvane/Error.hpp     the failures: torvane::Error, its kinds and fields
//   torvane/Ports.hpp     the machine's serial ports, found without opening any
//   torvane/Values.hpp    IDs, rates, the parameter table (Parameters()), positions and angles
//   torvane/Line.hpp      a Line (owns its port), and Servo, Group, Follow: handles on it
//   torvane/Motion.hpp    poses with durations, their file, what a play reports
//   torvane/Robot.hpp     a Robot (owns its lines): joints by name, calibration, motions, a control loop
//   torvane/JointMotion.hpp  motions by joint names, their file
//   torvane/Conversation.hpp how a robot's set-up and calibration by hand talk with a person
//   torvane/Diagnose.hpp  the doctor's checks of the machine and a line
// Each says what it is for, its thread rules, what its time-outs mean and who
// owns what. Nothing in them names a type of the library's insides.
#include "torvane/Conversation.hpp"
#include "torvane/Diagnose.hpp"
#include "torvane/Error.hpp"
#include "torvane/JointMotion.hpp"
#include "torvane/Line.hpp"
#include "torvane/Motion.hpp"
#include "torvane/Ports.hpp"
#include "torvane/Robot.hpp"
#include "torvane/Values.hpp"
#include "torvane/version.hpp"
