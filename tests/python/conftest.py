"""Fixtures of the module's tests: virtual servos (torvane-sim, a process of
its own) on a real pseudo-terminal named COM9 in a port-map directory of the
test's own, the frames they heard, and lines opened on them."""
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time

import pytest

import torvane

SIM = os.environ["TORVANE_SIM"]
# Each answer may take this long: a busy test machine cannot outrun it (the
# derived waits are the benchmark's business). Every silent probe costs it.
TIMEOUT = 0.2
# A robot's check probes every ID of each line, most of them silent: each
# costs this wait, as in the C++ library's robot tests.
ROBOT_TIMEOUT = 0.05


class SimLine:
    """torvane-sim on COM9 of `directory` with --trace, so the frames the
    servos heard can be read back."""

    def __init__(self, directory, options):
        self._process = subprocess.Popen(
            [SIM, "--dir", directory, "--port", "COM9", "--trace", *options],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, errors="replace")
        first = self._process.stdout.readline()  # "torvane-sim: COM9 -> /dev/pts/N"
        if " -> " not in first:
            self._process.kill()
            raise RuntimeError(f"torvane-sim did not start: {first}{self._process.stderr.read()}")
        self.device = first.split(" -> ")[1].strip()
        self._trace = []
        self._lock = threading.Lock()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self._process.stdout:
            with self._lock:
                self._trace.append(line)

    def frames(self):
        """Every frame the servos heard so far, as bytes, in order."""
        return [frame for _, frame in self.timed_frames()]

    def timed_frames(self):
        """Every frame heard so far with the time it came (ms, the servo's clock)."""
        with self._lock:
            lines = list(self._trace)
        return [(float(line.split()[0]),
                 bytes(int(byte, 16) for byte in re.search(r"\[([^\]]*)\]", line).group(1).split()))
                for line in lines if "host->servo" in line]

    def events(self, text):
        """The trace's lines that tell of something other than a frame and hold `text`."""
        with self._lock:
            return [line for line in self._trace if "host->servo" not in line and text in line]

    def frames_during(self, action, marker_servo):
        """The frames heard while `action` ran (its exception, if any, is
        returned beside them). A free request to `marker_servo` afterwards
        marks the end, so no frame still on its way is missed."""
        before = len(self.frames())
        raised = None
        try:
            action()
        except Exception as error:  # the caller looks at it
            raised = error
        marker_servo.free()
        marker = bytes([0x80 | marker_servo.id, 0, 0])
        deadline = time.monotonic() + 10
        while marker not in self.frames()[before:]:
            assert time.monotonic() < deadline, "the marker frame never reached the trace"
            time.sleep(0.01)
        heard = self.frames()[before:]
        return heard[:len(heard) - 1 - heard[::-1].index(marker)], raised

    def stop(self):
        self._process.terminate()
        try:
            self._process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self._process.kill()
            self._process.wait()
        self._reader.join(timeout=10)
        self._process.stdout.close()
        self._process.stderr.close()


@pytest.fixture
def port_dir():
    """A port-map directory no one else can change, removed afterwards."""
    top = tempfile.mkdtemp(prefix="torvane-python-")
    yield os.path.join(top, "ports")
    shutil.rmtree(top, ignore_errors=True)


@pytest.fixture
def start_sim(port_dir):
    """start_sim(*options) runs torvane-sim on COM9 with these options."""
    started = []

    def start(*options):
        started.append(SimLine(port_dir, options))
        return started[-1]

    yield start
    for sim in started:
        sim.stop()


@pytest.fixture
def open_line(port_dir):
    """open_line(**options) opens COM9 with the tests' time-out; closed afterwards."""
    opened = []

    def open_(**options):
        options.setdefault("timeout", TIMEOUT)
        opened.append(torvane.Line("COM9", port_map_directory=port_dir, **options))
        return opened[-1]

    yield open_
    for line in opened:
        line.close()


class RobotSim:
    """torvane-sim --robot on `robot_file` in `directory`, with --trace and
    --control: one virtual line per line of the robot, its joints' servos in
    place; `ports` puts the robot's lines on them (`devices` are their
    /dev/pts/N), `acts(line)` tells what
    reached that line's servos beyond reads, `control(command)` plugs,
    unplugs and turns free shafts by hand."""

    def __init__(self, directory, robot_file, options):
        self._process = subprocess.Popen(
            [SIM, "--robot", robot_file, "--dir", directory, "--trace", "--control", *options],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, errors="replace")
        self.ports = {}
        self.devices = {}
        for line in self._process.stdout:
            # "torvane-sim: line legs: COM9 -> /dev/pts/5", then "torvane-sim: use --line ..."
            named = re.match(r"torvane-sim: line (\w+): (COM\d+) -> (\S+)", line)
            if named:
                self.ports[named.group(1)] = named.group(2)
                self.devices[named.group(1)] = named.group(3)
            if line.startswith("torvane-sim: use "):
                break
        if not self.ports:
            self._process.kill()
            raise RuntimeError(f"torvane-sim did not start: {self._process.stderr.read()}")
        self._trace = []
        self._lock = threading.Lock()
        self._changed = threading.Condition(self._lock)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self._process.stdout:
            with self._lock:
                self._trace.append(line)
                self._changed.notify_all()

    def acts(self, line):
        """What reached the servos of `line` so far beyond reads, as the trace means it."""
        with self._lock:
            lines = list(self._trace)
        meanings = [re.search(r"\]\s+(.*)$", entry).group(1) for entry in lines
                    if entry.startswith(line + ":") and "host->servo" in entry]
        return [meaning for meaning in meanings if not meaning.startswith("read ") and meaning != "ID read"]

    def targets(self, line, servo_id):
        prefix = f"position ID {servo_id} target "
        return [int(act[len(prefix):]) for act in self.acts(line) if act.startswith(prefix)]

    def clear(self):
        with self._lock:
            self._trace.clear()

    def control(self, command):
        """Sends a control line and returns the sim's answer to it."""
        with self._lock:
            before = len(self._trace)
        self._process.stdin.write(command + "\n")
        self._process.stdin.flush()
        with self._changed:
            answered = self._changed.wait_for(
                lambda: any(line.startswith("torvane-sim: ") for line in self._trace[before:]), timeout=10)
            assert answered, f"torvane-sim did not answer {command!r}"
            return next(line for line in self._trace[before:] if line.startswith("torvane-sim: ")).strip()

    def stop(self):
        self._process.terminate()
        try:
            self._process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self._process.kill()
            self._process.wait()
        self._reader.join(timeout=10)
        self._process.stdin.close()
        self._process.stdout.close()
        self._process.stderr.close()


BIPED = """torvane_robot: 1
name: biped
lines:
  legs: {port: /dev/serial/by-id/usb-0403_6001_A1B2C3-if00-port0, rate: 1250000}
  arms: {port: COM4, rate: 625000}
joints:
  left_knee:  {line: legs, id: 3, limits_deg: [-90, 10]}
  right_knee: {line: legs, id: 4, reverse: true}
  left_elbow: {line: arms, id: 1}
"""


@pytest.fixture
def robot_sim(port_dir, tmp_path):
    """robot_sim(text=BIPED, *options) writes the robot file biped.yaml and runs
    torvane-sim --robot on it; the sim's robot_file is its path."""
    started = []

    def start(text=BIPED, *options):
        robot_file = tmp_path / "biped.yaml"
        robot_file.write_text(text)
        started.append(RobotSim(port_dir, str(robot_file), options))
        started[-1].robot_file = str(robot_file)
        return started[-1]

    yield start
    for sim in started:
        sim.stop()


@pytest.fixture
def open_robot(port_dir):
    """open_robot(sim, **options) opens the sim's robot on its lines with the
    tests' time-out; closed afterwards."""
    opened = []

    def open_(sim, **options):
        options.setdefault("timeout", ROBOT_TIMEOUT)
        opened.append(torvane.Robot(sim.robot_file, sim.ports, port_map_directory=port_dir, **options))
        return opened[-1]

    yield open_
    for robot in opened:
        robot.close()
