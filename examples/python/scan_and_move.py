#!/usr/bin/env python3
"""Finds every servo on a line, reads the first one's stretch, moves it to the
centre and to 30 degrees, and lets it go.

    scan_and_move.py [PORT]     PORT: "COM9" or "/dev/ttyUSB0"; none: the only port

Ends with the exit status of the failure's kind (1 the servo, 2 a choice or a
value, 3 the port), as the torvane command line does.
"""
import sys

import torvane


def main():
    with torvane.Line(sys.argv[1] if len(sys.argv) > 1 else None) as line:
        found = line.scan()
        for servo in found:
            print(f"servo {servo.id} at {servo.rate} bit/s")
        if not found:
            print(f"no servo answered on {line.port}", file=sys.stderr)
            return 1
        servo = found[0]
        (stretch,) = [row for row in torvane.parameters() if row.name == "stretch"]
        print("stretch", servo.get(stretch.name), f"({stretch.min}..{stretch.max})")
        print("moved from", servo.move(7500))
        print("moved from", servo.move(angle=30))
        print("free at", servo.free())
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except torvane.Error as error:
        print(f"scan_and_move.py: {error}", file=sys.stderr)
        sys.exit(error.exit_status)
