"""Objects only the module makes cannot be made empty from Python, and names
other users choose (a lock holder's process name) come back as text that can
be printed."""
import subprocess
import sys

import pytest

import torvane

HOSTILE_NAME = b"\x1b]0;x\x07\x1b[2J\xff"  # sets the title, clears the screen, no UTF-8

HOLDER = """
import ctypes, fcntl, os, sys
ctypes.CDLL(None).prctl(15, ctypes.c_char_p(bytes.fromhex(sys.argv[2])), 0, 0, 0)  # PR_SET_NAME
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
fcntl.flock(fd, fcntl.LOCK_EX)
print("held", flush=True)
sys.stdin.read()
"""


@pytest.mark.parametrize("kind", [torvane.Servo, torvane.Follow, torvane.Port, torvane.Parameter, torvane.Finding])
def test_objects_only_the_module_makes_cannot_be_made_empty(kind):
    with pytest.raises(TypeError):
        kind.__new__(kind)
    with pytest.raises(TypeError):
        kind()


def test_a_line_made_without_its_constructor_cannot_be_used():
    line = torvane.Line.__new__(torvane.Line)
    with pytest.raises(TypeError):
        line.servo(1, rate=115200)


def test_a_lock_holders_hostile_name_comes_back_escaped(start_sim, open_line, port_dir):
    sim = start_sim("--id", "1", "--no-wire-delay")
    holder = subprocess.Popen([sys.executable, "-c", HOLDER, sim.device, HOSTILE_NAME.hex()],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        assert holder.stdout.readline() == "held\n"
        (port,) = [port for port in torvane.ports(port_dir) if port.name == "COM9"]
        assert port.access == "busy" and port.rates is None  # a pty shows no clock
        assert "\x1b" not in port.problem and "\x1b" not in repr(port)
        assert f"held by \\x1b]0;x\\x07\\x1b[2J\\xff (pid {holder.pid})" in port.problem
        with pytest.raises(torvane.PortError) as busy:
            open_line()
        assert "\x1b" not in str(busy.value)
        assert "held by \\x1b]0;x\\x07\\x1b[2J\\xff" in str(busy.value)
    finally:
        holder.stdin.close()
        holder.wait(timeout=10)
