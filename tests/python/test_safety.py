"""Where the line leaves a doubt nothing is written: several servos where one
was meant raise Ambiguous (a Refused) listing them, an ID or rate write onto
a slot another servo holds is Refused before anything is sent, and Ctrl+C
during the search for a servo stops it before its next frame."""
import signal
import subprocess
import sys
import time

import pytest

import torvane

ID_WRITE = 0xE0
WRITES = (0x80, 0xC0)  # position commands; block and live writes


def writes(frames):
    return [frame for frame in frames
            if frame[0] & 0xE0 in WRITES or (frame[0] & 0xE0 == ID_WRITE and frame[1:] == b"\x01\x01\x01")]


@pytest.mark.parametrize("servos, rate, listed", [
    (["--id", "3", "--servo", "17:625000", "--servo", "30:1250000"], None,
     "3 servos answer on COM9: 3 @ 115200, 17 @ 625000, 30 @ 1250000"),
    # 3 AND 7 is 3: the ID read alone tells servo 3.
    (["--id", "3", "--rate", "625000", "--servo", "7:625000"], 625000, "2 servos answer on COM9: 3 @ 625000, 7 @ 625000"),
])
def test_servo_without_an_id_raises_ambiguous_listing_them(start_sim, open_line, servos, rate, listed):
    sim = start_sim(*servos, "--no-wire-delay")
    line = open_line(timeout=0.05)  # every silent probe costs this much
    marker = line.servo(3, rate=rate or 115200)
    heard, raised = sim.frames_during(lambda: line.servo(rate=rate).set(punch=4), marker)
    assert isinstance(raised, torvane.Ambiguous) and isinstance(raised, torvane.Refused), repr(raised)
    assert str(raised) == listed + ": choose one with servo(id, rate=)"
    assert raised.remedy == "choose one with servo(id, rate=)"
    assert raised.status == "several-servos" and raised.port == "COM9"
    assert ", ".join(f"{id} @ {rate}" for id, rate in raised.servos) == listed.split(": ")[1]
    assert heard and not writes(heard)
    assert marker.get("punch") != 4


def test_one_id_at_two_rates_is_not_guessed(start_sim, open_line):
    start_sim("--id", "3", "--servo", "3:1250000", "--no-wire-delay")
    line = open_line(timeout=0.05)
    with pytest.raises(torvane.Ambiguous, match="3 @ 115200, 3 @ 1250000"):
        line.servo(3)
    assert line.servo(3, rate=1250000).get("stretch") == 60


@pytest.mark.parametrize("change, words", [
    (lambda line: line.servo(3, rate=1250000).change_rate(115200), "a servo 3 answers at 115200 bit/s already"),
    (lambda line: line.servo(5, rate=625000).change_id(3), "ID 3 is taken: servo 3 answers at 115200 bit/s"),
])
def test_a_write_onto_an_occupied_slot_is_refused_with_nothing_written(start_sim, open_line, change, words):
    sim = start_sim("--id", "3", "--servo", "3:1250000", "--servo", "5:625000", "--no-wire-delay")
    line = open_line(timeout=0.05)
    marker = line.servo(5, rate=625000)
    heard, raised = sim.frames_during(lambda: change(line), marker)
    assert type(raised) is torvane.Refused, repr(raised)
    assert raised.status == "occupied"
    assert words in str(raised) and "nothing was written" in str(raised)
    assert heard and not writes(heard)
    assert line.servo(5, rate=625000).get("stretch") == 60


@pytest.mark.parametrize("report", [
    lambda servo: servo.probe(),
    lambda servo: servo.change_rate(625000),
    lambda servo: servo.change_id(9),
], ids=["probe", "change_rate-to-its-own", "change_id-to-its-own"])
def test_a_servo_addressed_by_id_and_rate_is_never_reported_before_it_answered(start_sim, open_line, report):
    sim = start_sim("--id", "1", "--no-wire-delay")
    line = open_line(timeout=0.05)
    missing = line.servo(9, rate=625000)  # an address: nothing sent yet
    heard, raised = sim.frames_during(lambda: report(missing), line.servo(1, rate=115200))
    assert isinstance(raised, torvane.NoAnswer), repr(raised)
    assert (raised.id, raised.rate) == (9, 625000)
    assert heard and not writes(heard)
    assert line.servo(1, rate=115200).probe() == 60


SEARCH_THEN_MOVE = """
import sys, torvane
line = torvane.Line("COM9", port_map_directory=sys.argv[1], timeout=3)
try:
    line.servo(1).move(8000)
except KeyboardInterrupt:
    sys.exit(130)
"""


def test_ctrl_c_during_the_search_stops_it_before_its_next_frame(start_sim, port_dir, open_line):
    sim = start_sim("--id", "1", "--rate", "1250000", "--no-wire-delay")
    # The probe at 115200 waits 3 s for an answer that never comes.
    script = subprocess.Popen([sys.executable, "-c", SEARCH_THEN_MOVE, port_dir])
    try:
        deadline = time.monotonic() + 10
        while not sim.frames() and time.monotonic() < deadline:
            time.sleep(0.005)
        assert len(sim.frames()) == 1
        script.send_signal(signal.SIGINT)
        assert script.wait(timeout=20) == 130
    finally:
        script.kill()
        script.wait()
    marker = open_line().servo(1, rate=1250000)
    heard, _ = sim.frames_during(lambda: None, marker)
    assert heard == [] and len(sim.frames()) == 2  # the probe, then the marker
