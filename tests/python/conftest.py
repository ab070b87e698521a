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
