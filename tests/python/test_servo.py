"""A servo's calls beyond the example: the forms of get, writes that change
nothing or only show the change, a new ID or rate, following, dumps."""
import math
import warnings
from fractions import Fraction

import pytest

import torvane

ID_WRITE = 0xE0


def block_writes(frames):
    return [frame for frame in frames if len(frame) == 60]


def test_get_takes_one_name_several_or_none(start_sim, open_line):
    start_sim("--id", "1", "--no-wire-delay")
    servo = open_line().servo(1, rate=115200)
    everything = servo.get()
    assert list(everything) == ["stretch", "speed", "temperature", "current", "punch", "deadband", "damping",
                                "protection", "reverse", "rotation", "slave", "limit_high", "limit_low",
                                "offset", "version"]
    assert servo.get("limit_high") == servo.get("limit-high") == everything["limit_high"] == 11500
    assert servo.get("speed", "offset", "version") == (127, 220, 18)


def test_parameters_are_the_table_get_and_set_take(start_sim, open_line):
    start_sim("--id", "1", "--no-wire-delay")
    servo = open_line().servo(1, rate=115200)
    table = torvane.parameters()
    assert [row.name for row in table] == list(servo.get())
    (high,) = [row for row in table if row.name == "limit_high"]
    assert (high.label, high.min, high.max, high.unit, high.writable) == ("Forward limiter", 8000, 12000,
                                                                          "servo units", True)
    (version,) = [row for row in table if row.name == "version"]
    assert not version.writable and version.unit is None
    assert torvane.RATES == (115200, 625000, 1250000)


@pytest.mark.parametrize("dry_run, values, changes", [
    (True, {"stretch": 80, "reverse": True}, {"stretch": (60, 80), "reverse": (0, 1)}),
    (False, {"stretch": 60, "offset": 220}, {}),
])
def test_a_write_that_changes_nothing_or_is_a_dry_run_writes_nothing(start_sim, open_line, dry_run, values,
                                                                     changes):
    sim = start_sim("--id", "1", "--no-wire-delay")
    servo = open_line().servo(1, rate=115200)
    heard, raised = sim.frames_during(lambda: servo.set(dry_run=dry_run, **values), servo)
    assert raised is None
    assert heard and not block_writes(heard)
    assert servo.set(dry_run=dry_run, **values) == changes
    assert servo.get("stretch", "reverse") == (60, 0)


def test_a_new_id_and_a_new_rate_follow_the_servo(start_sim, open_line):
    start_sim("--id", "4", "--no-wire-delay")
    line = open_line(timeout=0.05)  # the ID write first probes all 32 IDs at the servo's rate
    servo = line.servo(4, rate=115200)
    servo.change_id(9)
    servo.change_rate(1250000)
    assert (servo.id, servo.rate) == (9, 1250000)
    assert servo.get("stretch") == 60
    found = line.servo()
    assert (found.id, found.rate) == (9, 1250000)
    servo.change_id(31)
    assert line.servo().id == 31


def test_an_id_write_that_would_reach_two_servos_is_not_sent(start_sim, open_line):
    sim = start_sim("--id", "4", "--servo", "5", "--no-wire-delay")
    servo = open_line(timeout=0.05).servo(4, rate=115200)
    heard, raised = sim.frames_during(lambda: servo.change_id(9), servo)
    assert isinstance(raised, torvane.Refused) and "2 servos answer at 115200 bit/s (IDs 4, 5)" in str(raised)
    assert not [frame for frame in heard if frame[0] & 0xE0 == ID_WRITE and frame[1:] == b"\x01\x01\x01"]
    assert servo.id == 4


def test_follow_yields_positions_at_its_pace_until_its_count(start_sim, open_line):
    start_sim("--id", "1", "--no-wire-delay")
    servo = open_line().servo(1, rate=115200)
    servo.move(9000)
    samples = list(servo.follow(hz=100, count=5))
    assert len(samples) == 5
    times = [sample[0] for sample in samples]
    assert times == sorted(times) and times[-1] >= 0.04  # five ticks 10 ms apart
    for _, position, angle in samples:
        assert 3500 <= position <= 11500
        exact = Fraction((position - 7500) * 27, 800)  # degrees, rounded half away from zero
        assert angle == (1 if exact >= 0 else -1) * math.floor(abs(exact) + Fraction(1, 2))
    assert list(servo.follow(count=0)) == []


def test_a_dump_without_a_file_is_the_file_s_text(start_sim, open_line, tmp_path):
    start_sim("--id", "1", "--no-wire-delay")
    servo = open_line().servo(1, rate=115200)
    path = tmp_path / "copy.SVB"
    servo.dump(path)
    servo.dump(path)  # a parameter file of this user may be replaced
    assert servo.dump().encode() == path.read_bytes()
    assert servo.load(path) == {}


def test_a_load_refuses_a_value_out_of_range_and_warns_of_the_defaults_it_fills(start_sim, open_line, tmp_path):
    sim = start_sim("--id", "1", "--no-wire-delay")
    servo = open_line().servo(1, rate=115200)
    bad = tmp_path / "bad.SVB"
    bad.write_bytes(b"[Torvane]\r\nSTR=999\r\n")
    heard, raised = sim.frames_during(lambda: servo.load(bad), servo)
    assert isinstance(raised, torvane.InvalidValue)
    assert "stretch 999 is out of range 1..127; nothing was written" in str(raised)
    assert heard == []

    few = tmp_path / "few.SVB"
    few.write_bytes(b"[Torvane]\r\nSTR=80\r\nPUNCH=3\r\n")
    with pytest.warns(RuntimeWarning, match="SPD=100 written as the default"):
        assert servo.load(few, dry_run=True)["speed"] == (127, 100)
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # the defaults are told before anything is sent
        heard, raised = sim.frames_during(lambda: servo.load(few), servo)
    assert isinstance(raised, RuntimeWarning) and heard == []
    assert servo.load(few, only_present=True) == {"stretch": (60, 80), "punch": (1, 3)}
    assert servo.get("speed") == 127


def test_a_move_stays_within_the_servo_s_limiters(start_sim, open_line):
    sim = start_sim("--id", "1", "--no-wire-delay")
    servo = open_line().servo(1, rate=115200)
    servo.move(angle=30.5)
    heard, raised = sim.frames_during(lambda: servo.move(12000), servo)
    assert isinstance(raised, torvane.InvalidValue)
    assert "outside this servo's limiter range 3500..11500" in str(raised)
    assert bytes([0x81, 12000 >> 7, 12000 & 0x7F]) not in heard  # the refused target never went out
