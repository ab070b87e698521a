#!/usr/bin/python3
"""The exchanges of the binding benchmark, done through the Python module.

Usage: binding_exchange.py PORT_MAP_DIRECTORY BITRATE ID RUNS
Opens COM9 of the directory and runs each exchange RUNS times in turn. Prints
one line an exchange: "<name> <CPU us of all runs> <failures> <wall us of each run>...",
where a failure is a call that raised torvane.Error.
"""
import sys
import time

import torvane


def timed(runs, once):
    walls, failures = [], 0
    cpu_start = time.process_time()
    for _ in range(runs):
        start = time.perf_counter()
        try:
            once()
        except torvane.Error:  # counted; the table says how many
            failures += 1
        walls.append((time.perf_counter() - start) * 1e6)
    return (time.process_time() - cpu_start) * 1e6, failures, walls


def main():
    directory, rate, id, runs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    with torvane.Line("COM9", port_map_directory=directory) as line:
        servo = line.servo(id, rate=rate)
        for name, once in (("free", servo.free), ("get-one", lambda: servo.get("stretch")), ("get-all", servo.get)):
            cpu, failures, walls = timed(runs, once)
            print(name, f"{cpu:.1f}", failures, " ".join(f"{wall:.2f}" for wall in walls))


if __name__ == "__main__":
    main()
