// Finds every servo on a line, reads the first one's stretch, moves it to the
// centre and to 30 degrees, and lets it go.
//
//   scan_and_move [PORT]     PORT: "COM9" or "/dev/ttyUSB0"; none: the only port
//
// Ends with the exit status of the failure's kind (1 the servo, 2 a choice or
// a value, 3 the port), as the torvane command line does.
#include <iostream>

#include <torvane/torvane.hpp>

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
        std::cout << "stretch " << servo.Get("stretch") << '\n';
        std::cout << "moved from " << servo.Move(7500) << '\n';
        std::cout << "moved from " << servo.MoveToAngle(30.0) << '\n';
        std::cout << "free at " << servo.Free() << '\n';
        return 0;
    } catch (const torvane::Error& error) {
        std::cerr << "scan_and_move: " << error.what() << '\n';
        return torvane::ExitStatusOf(error.kind());
    }
}
