// The Python module torvane: a thin binding of the C++ library
// (torvane/torvane.hpp) for scripts, in Python's style.
#include <pybind11/pybind11.h>

#include "ClosedAtExit.h"
#include "Doctor.h"
#include "Errors.h"
#include "Follow.h"
#include "Group.h"
#include "JointMotion.h"
#include "Line.h"
#include "MadeByTheModule.h"
#include "Motion.h"
#include "Parameters.h"
#include "Ports.h"
#include "Robot.h"
#include "Servo.h"
#include "torvane/torvane.hpp"

// Runs when Python first imports torvane and fills the module in an order that counts. The
// constants and exceptions come first, then the handling of interpreter exit and of objects that
// lack their C++ state, then the classes with their functions. Each Bind function adds its share
// to the same module object, and some need what an earlier one left there.
PYBIND11_MODULE(torvane, module)
{
    using namespace torvane::python;
    module.doc() = R"(Vesk 3.0 serial-bus servos from Python.

    import torvane
    with torvane.Line("COM9") as line:          # or "/dev/ttyUSB0"
        for servo in line.scan():               # every servo on the line
            print(servo.id, servo.rate, servo.get("stretch"))
        s = line.servo(3, rate=1250000)
        s.set(stretch=60, punch=2)              # read-modify-write behind the check-word guard
        print(s.move(7500), s.free())           # positions the servo reported
        s.dump("arm3.SVB"); s.load("arm3.SVB")

Line opens a port; Servo reads and writes one servo's parameters, moves it, lets
it go and follows it; Robot opens the lines of a robot file and moves its joints by
name in degrees, calibrates them, plays a JointMotion and runs a control loop;
ports() lists the machine's serial ports, parameters() the parameter table, and
doctor() checks the machine and a line. Failures raise
torvane.Error or one of its kinds: NoAnswer, Refused, PortError, FileError,
UnknownParameter (a KeyError) and InvalidValue (a ValueError).)";
    module.attr("__version__") = torvane::Version();
    pybind11::list rates;
    // Collected in a list, then frozen as a tuple, so a script cannot change RATES in place.
    for (const int rate : torvane::kRates)
        rates.append(rate);
    module.attr("RATES") = pybind11::tuple(rates);
    RegisterErrors(module);
    CloseAtExit(module);
    RefuseObjectsMadeWithoutTheirConstructor();
    // Each class before those whose signatures name it.
    BindFollow(module);
    BindServo(module);
    BindLine(module);
    // Has to follow BindLine: it fetches the Line attribute to add play to it, and the import
    // would fail without it.
    BindMotion(module);
    BindGroup(module);
    BindJointMotion(module);
    BindRobot(module);
    BindPorts(module);
    BindParameters(module);
    BindDoctor(module);
    // Looks the classes up by name, so it has to run after the Bind calls; a name that is not
    // bound raises here and the import fails.
    for (const char* handedOut : {"Follow", "Servo", "Port", "Group", "Parameter", "Finding"})
        MadeByTheModuleOnly(module.attr(handedOut));
}
