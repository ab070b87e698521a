"""Every kind of failure raises its exception, with the status, port and
servo it concerns; whatever a check refuses sends nothing."""
import errno
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import pytest

import torvane

from conftest import SIM, TIMEOUT

BLOCK_WRITE = 0xC0


def block_writes(frames):
    return [frame for frame in frames if len(frame) == 60 and frame[0] & 0xE0 == BLOCK_WRITE]


@pytest.mark.parametrize("fault, call, kind, status", [
    (None, lambda line: line.servo(5, rate=115200).get("stretch"), torvane.NoAnswer, "no-answer"),
    (None, lambda line: line.servo(1, rate=625000).free(), torvane.NoAnswer, "no-answer"),
    ("short", lambda line: line.servo(1, rate=115200).get(), torvane.NoAnswer, "short-answer"),
    ("long", lambda line: line.servo(1, rate=115200).get(), torvane.Refused, "long-answer"),
    ("bad-echo", lambda line: line.servo(1, rate=115200).free(), torvane.Refused, "bad-echo"),
    ("unplug", lambda line: line.servo(1, rate=115200).get(), torvane.PortError, "port-gone"),
])
def test_a_failed_exchange_raises_its_kind(start_sim, open_line, fault, call, kind, status):
    start_sim("--id", "1", "--no-wire-delay", *(["--fault", fault] if fault else []))
    line = open_line()
    with pytest.raises(kind) as raised:
        call(line)
    assert isinstance(raised.value, torvane.Error)
    assert raised.value.status == status
    assert raised.value.port == "COM9"
    assert str(raised.value).startswith(("servo ", "COM9"))


def test_no_servo_at_any_rate_names_what_was_tried(start_sim, open_line):
    start_sim("--id", "1", "--no-wire-delay")
    line = open_line()
    with pytest.raises(torvane.NoAnswer) as raised:
        line.servo(5)
    assert "servo 5 did not answer at 115200, 625000 or 1250000 bit/s" in str(raised.value)
    assert "Line.scan()" in str(raised.value)
    assert (raised.value.id, raised.value.rate) == (5, None)  # probed at every rate: no one rate to name


def test_a_block_failing_the_check_word_guard_is_not_written(start_sim, open_line):
    sim = start_sim("--id", "1", "--no-wire-delay", "--fault", "bad-check")
    servo = open_line().servo(1, rate=115200)
    heard, raised = sim.frames_during(lambda: servo.set(stretch=80), servo)
    assert isinstance(raised, torvane.Refused) and raised.status == "check-words"
    assert (raised.id, raised.rate) == (1, 115200)
    assert "nothing was written" in str(raised)
    assert heard and not block_writes(heard)
    with pytest.warns(RuntimeWarning, match="check-word guard"):
        assert servo.get("stretch") == 60


def _one_frame_motion():
    motion = torvane.Motion(rate=115200)
    motion.add_frame({1: 7600}, 0.02)
    return motion


@pytest.mark.parametrize("move", [
    lambda line, servo: servo.move(7600),
    lambda line, servo: servo.move(angle=30),
    lambda line, servo: line.group([1]).move({1: 7600}),
    lambda line, servo: line.group([1]).move({1: 7600}, duration=0.05),
    lambda line, servo: line.play(_one_frame_motion()),
], ids=["move", "move-angle", "group-move", "group-glide", "play"])
def test_a_block_failing_the_check_word_guard_gives_no_limiters_to_move_within(start_sim, open_line, move):
    sim = start_sim("--id", "1", "--no-wire-delay", "--fault", "bad-check")
    line = open_line(rate=115200)
    servo = line.servo(1, rate=115200)
    heard, raised = sim.frames_during(lambda: move(line, servo), servo)
    assert isinstance(raised, torvane.Refused) and raised.status == "check-words", f"raised {raised!r}"
    assert (raised.id, raised.rate) == (1, 115200)
    assert "check-word guard" in str(raised) and "nothing was sent" in str(raised)
    assert not [frame for frame in heard if frame[0] & 0xE0 == 0x80], "no target went out"


@pytest.mark.parametrize("call, kind, words", [
    (lambda s: s.get("strech"), torvane.UnknownParameter, 'unknown parameter "strech"'),
    (lambda s: s.set(strech=80), torvane.UnknownParameter, "limit_high"),
    (lambda s: s.set(stretch=80, punch=11), torvane.InvalidValue, "punch 11 is out of range 1..10"),
    (lambda s: s.set(limit_high=7999), torvane.InvalidValue, "limit-high 7999 is out of range 8000..12000"),
    (lambda s: s.set(offset=251), torvane.InvalidValue, "offset 251 is out of range 190..250"),
    (lambda s: s.set(stretch=-(10 ** 30)), torvane.InvalidValue, "out of range 1..127"),
    (lambda s: s.set(version=3), torvane.InvalidValue, "version cannot be written"),
    (lambda s: s.set(stretch=1.5), TypeError, "whole number"),
    (lambda s: s.set(), TypeError, "name the parameters"),
    (lambda s: s.move(0), torvane.InvalidValue, "position 0 is the free request: use free()"),
    (lambda s: s.move(16384), torvane.InvalidValue, "outside 1..16383"),
    (lambda s: s.move(7500, angle=3), TypeError, "not both"),
    (lambda s: s.move(angle=144954894), torvane.InvalidValue, "(position 4294967320) is outside 1..16383"),
    (lambda s: s.change_id(32), torvane.InvalidValue, "ID 32 is outside 0..31"),
    (lambda s: s.change_rate(9600), torvane.InvalidValue, "rate 9600"),
    (lambda s: s.follow(hz=0), torvane.InvalidValue, "hz 0"),
    (lambda s: s.line.servo(32, rate=115200), torvane.InvalidValue, "ID 32"),
    (lambda s: s.line.servo(-1, rate=115200), torvane.InvalidValue, "ID -1"),
    (lambda s: s.line.servo(1, rate=9600), torvane.InvalidValue, "rate 9600"),
    (lambda s: s.line.scan(ids=range(30, 33)), torvane.InvalidValue, "within 0..31"),
    (lambda s: s.load("/nonexistent/arm.SVB"), torvane.FileError, "nothing was written"),
])
def test_wrong_input_is_refused_before_anything_is_sent(start_sim, open_line, call, kind, words):
    sim = start_sim("--id", "1", "--no-wire-delay")
    servo = open_line().servo(1, rate=115200)
    heard, raised = sim.frames_during(lambda: call(servo), servo)
    assert isinstance(raised, kind), f"raised {raised!r}"
    assert words in str(raised)
    assert heard == []


@pytest.mark.parametrize("call, suggestions", [
    (lambda s: s.get("strech"), ["stretch"]),
    (lambda s: s.set(limit_hihg=9000), ["limit_high"]),
    (lambda s: s.get("temp"), []),
])
def test_an_unknown_parameter_names_the_nearest(start_sim, open_line, call, suggestions):
    sim = start_sim("--id", "1", "--no-wire-delay")
    servo = open_line().servo(1, rate=115200)
    heard, raised = sim.frames_during(lambda: call(servo), servo)
    assert isinstance(raised, torvane.UnknownParameter), f"raised {raised!r}"
    assert raised.suggestions == suggestions
    if suggestions:
        assert f": did you mean {suggestions[0]}? (the parameters are stretch, " in str(raised)
    assert heard == []


def test_a_timeout_between_milliseconds_waits_at_least_as_long(start_sim, open_line):
    start_sim("--id", "1", "--no-wire-delay")
    servo = open_line(timeout=0.0019).servo(5, rate=115200)
    started = time.monotonic()
    with pytest.raises(torvane.Error):  # no answer, or on a busy machine not even the echo in time
        servo.free()
    assert time.monotonic() - started >= 0.0019


def test_python_s_own_kinds_stand_behind_the_argument_errors():
    assert issubclass(torvane.UnknownParameter, KeyError)
    assert issubclass(torvane.InvalidValue, ValueError)
    assert issubclass(torvane.FileError, OSError)
    for kind in (torvane.NoAnswer, torvane.Refused, torvane.PortError, torvane.FileError,
                 torvane.UnknownParameter, torvane.InvalidValue):
        assert issubclass(kind, torvane.Error)
    assert issubclass(torvane.Ambiguous, torvane.Refused)


def test_a_dump_does_not_replace_a_file_that_is_no_parameter_file(start_sim, open_line, tmp_path):
    sim = start_sim("--id", "1", "--no-wire-delay")
    servo = open_line().servo(1, rate=115200)
    notes = tmp_path / "notes.txt"
    notes.write_bytes(b"\x00\x01 my notes")
    heard, raised = sim.frames_during(lambda: servo.dump(str(notes)), servo)
    assert isinstance(raised, torvane.FileError) and "will not replace" in str(raised)
    assert notes.read_bytes() == b"\x00\x01 my notes"
    assert heard == []


def test_a_port_that_is_busy_or_missing_is_a_port_error_with_its_remedy(start_sim, open_line, port_dir):
    start_sim("--id", "1", "--no-wire-delay")
    open_line()
    with pytest.raises(torvane.PortError) as busy:
        open_line()
    assert busy.value.status == "busy" and "busy" in str(busy.value)
    with pytest.raises(torvane.PortError) as missing:
        torvane.Line("COM77", port_map_directory=port_dir)
    assert missing.value.status == "missing" and "no such port" in str(missing.value)
    with pytest.raises(torvane.PortError) as device:
        torvane.Line("/dev/ttyUSB99")
    assert device.value.status == "missing" and device.value.errno == errno.ENOENT


@pytest.fixture
def module_copy():
    """A copy of the module that another user can read, wherever the build tree is."""
    modules = tempfile.mkdtemp(prefix="torvane-python-module-")
    os.chmod(modules, 0o755)
    os.chmod(shutil.copy(torvane.__file__, modules), 0o644)
    yield modules
    shutil.rmtree(modules)


def test_a_port_this_user_may_not_open_names_the_dialout_group(start_sim, module_copy):
    if os.geteuid() != 0:
        pytest.skip("needs root to act as another user")
    sim = start_sim("--id", "1", "--no-wire-delay")
    os.chmod(sim.device, 0o660)
    script = ("import torvane, sys\n"
              "try:\n    torvane.Line(sys.argv[1])\n"
              "except torvane.PortError as error:\n    print(error.status, error)\n")
    answer = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--",
                             sys.executable, "-c", script, sim.device],
                            capture_output=True, text=True, timeout=60,
                            env={"PATH": "/usr/bin:/bin", "PYTHONPATH": module_copy, "PYTHONDONTWRITEBYTECODE": "1"})
    assert answer.stdout.startswith("not-permitted "), answer.stdout + answer.stderr
    assert "dialout" in answer.stdout


def test_a_closed_line_refuses_every_call(start_sim, open_line):
    start_sim("--id", "1", "--no-wire-delay")
    line = open_line()
    servo = line.servo(1, rate=115200)
    line.close()
    for call in (servo.free, lambda: servo.get("stretch"), lambda: line.scan(), lambda: line.servo(1)):
        with pytest.raises(torvane.PortError) as raised:
            call()
        assert raised.value.status == "port-closed"


def test_without_a_port_name_several_ports_are_named_not_guessed(start_sim, port_dir):
    start_sim("--id", "1", "--no-wire-delay")
    other = subprocess.Popen([SIM, "--dir", port_dir, "--port", "COM10", "--no-wire-delay"],
                             stdout=subprocess.PIPE, text=True)
    try:
        assert " -> " in other.stdout.readline()
        with pytest.raises(torvane.PortError) as raised:
            torvane.Line(port_map_directory=port_dir)
        assert raised.value.status == "several-ports"
        assert "COM9" in str(raised.value) and "COM10" in str(raised.value)
        assert "torvane.Line(" in str(raised.value)
        with torvane.Line("COM9", port_map_directory=port_dir):  # held: it cannot be opened again
            with pytest.raises(torvane.PortError) as held:
                torvane.Line(port_map_directory=port_dir)
        assert "COM9: busy — held by " in str(held.value)
        assert "COM10: can be opened" in str(held.value)
        # One that can be opened is suggested (a real port of the machine may come before COM10).
        suggested = re.search(r': name one, e\.g\. torvane\.Line\("(COM\d+)"\)$', str(held.value)).group(1)
        assert f"{suggested}: can be opened" in str(held.value)
    finally:
        other.terminate()
        other.wait(timeout=10)
