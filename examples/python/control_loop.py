#!/usr/bin/env python3
"""Runs a robot's control loop at 100 Hz: activates the robot (its rest pose
from the robot file, reached without a jump), then on every tick reads where
the joints are and writes a small sway about where activation left them.

    control_loop.py ROBOT.yaml [TICKS] [LINE=PORT]...

A ros2_control hardware interface makes the same calls: on_activate ->
activate(), read -> read(), write -> write(), on_deactivate -> deactivate().
Ends with the exit status of the failure's kind, as the torvane command line does.
"""
import math
import sys
import time

import torvane


def main(robot_file, ticks=1000, *lines):
    ports = dict(line.split("=", 1) for line in lines)
    with torvane.Robot(robot_file, ports) as robot:
        robot.activate()
        centre = {joint: sample["degrees"] for joint, sample in robot.read().items()}
        missed = 0
        next_tick = time.monotonic()
        for tick in range(int(ticks)):
            robot.read()
            sway = 2 * math.sin(tick * 2 * math.pi / 200)
            missed += len(robot.write({joint: angle + sway for joint, angle in centre.items()}))
            next_tick += 0.01
            time.sleep(max(0.0, next_tick - time.monotonic()))
        robot.deactivate()
    print(f"{ticks} ticks at 100 Hz: {missed} answers missed")
    return 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: control_loop.py ROBOT.yaml [TICKS] [LINE=PORT]...")
    try:
        sys.exit(main(*sys.argv[1:]))
    except torvane.Error as error:
        print(f"control_loop.py: {error}", file=sys.stderr)
        sys.exit(error.exit_status)
