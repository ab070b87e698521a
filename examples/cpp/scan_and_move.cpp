// Finds every servo on a line, reads the first one's stretch, moves it to the
// centre and to 30 degrees, and lets it go.
//
//   scan_and_move [PORT]     PORT: "COM9" or "/dev/ttyUSB0"; none: the only port
//
// Ends with the exit status of the failure's kind (1 the servo, 2 a choice or
// a value, 3 the port), as the torvane command line does, and words the hint
// for its own user from the error's fields.
#include <iostream>
#include <string>

#include <torvane/torvane.hpp>

namespace {

// How this program's user names a port: as its argument.
std::string Message(const torvane::Error& error)
{
    if (error.hint() != torvane::Hint::ChoosePort)
        return error.what();
    std::string message = error.problem() + ": name one";
    for (const torvane::PortInfo& port : error.ports())
        if (port.access == torvane::PortAccess::Usable)
            return message + ", e.g. scan_and_move " + port.name;
    return message;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        torvane::Line line(argc > 1 ? argv[1] : "");
        const torvane::ScanResult found = line.Scan();
        for (const std::string& warning : found.warnings)
            std::cerr << "warning: " << warning << '\n';
        for (const torvane::FoundServo& s : found)
            std::cout << "servo " << s.id << " at " << s.rate << " bit/s\n";
        if (found.empty()) {
            std::cerr << "no servo answered on " << line.port() << '\n';
            return 1;
        }
        torvane::Servo servo = line.ServoAt(found.servos.front().id, found.servos.front().rate);
        const torvane::ParameterInfo& stretch = torvane::ParameterNamed("stretch");
        std::cout << "stretch " << servo.Get(stretch.name) << " (" << stretch.min << ".." << stretch.max << ")\n";
        std::cout << "moved from " << servo.Move(7500) << '\n';
        std::cout << "moved from " << servo.MoveToAngle(30.0) << '\n';
        std::cout << "free at " << servo.Free() << '\n';
        return 0;
    } catch (const torvane::Error& error) {
        std::cerr << "scan_and_move: " << Message(error) << '\n';
        return torvane::ExitStatusOf(error.kind());
    }
}
