"""Work that sends on every tick, as scripts run it: a play and a follow ride
over a lost answer, close() on one thread stops a play, group move or follow
on another before its next frame and lets the port go, a script that ends
with a daemon thread still inside one exits cleanly, and a group move starts
where the line last sent each servo."""
import os
import subprocess
import sys
import threading
import time

import pytest

import torvane
from conftest import TIMEOUT

RATE = 1250000


def targets_heard(frames, servo_id):
    return [frame[1] * 128 + frame[2] for frame in frames
            if len(frame) == 3 and frame[0] == 0x80 | servo_id]


def swing():
    motion = torvane.Motion(rate=RATE)
    motion.add_frame({3: 7000, 4: 8000}, 0.1)
    motion.add_frame({3: 8000, 4: 7000}, 0.2)
    return motion


def port_is_free(port_dir):
    torvane.Line("COM9", port_map_directory=port_dir).close()
    return True


def test_a_looping_play_and_a_follow_ride_over_lost_answers(start_sim, open_line):
    sim = start_sim("--id", "3", "--rate", str(RATE), "--servo", f"4:{RATE}", "--no-wire-delay",
                    "--drop-answers", "9")
    line = open_line(rate=RATE)
    report = {}
    sim.frames_during(lambda: report.update(line.play(swing(), hz=100, loop=4)), line.servo(3, rate=RATE))
    lost = len(sim.events(" lost (one in 9"))
    assert lost >= 5 and "misses" in report
    assert sum(report["misses"].values()) == lost and sorted(report["misses"]) == [3, 4]

    follow = line.servo(4, rate=RATE).follow(hz=200, count=30)
    assert len(list(follow)) == 30
    assert follow.misses > 0


def _play(line):
    line.play(swing(), loop=0)


def _glide(line):
    group = line.group([3, 4])
    group.move({3: 4000, 4: 4000}, duration=0.01)
    group.move({3: 11000, 4: 11000}, duration=60)


def _follow(line):
    for _ in line.servo(3, rate=RATE).follow(hz=100):
        pass


@pytest.mark.parametrize("work", [_play, _glide, _follow], ids=["play", "group-move", "follow"])
def test_close_stops_work_on_another_thread_before_its_next_frame(start_sim, port_dir, work):
    sim = start_sim("--id", "3", "--rate", str(RATE), "--servo", f"4:{RATE}", "--no-wire-delay")
    line = torvane.Line("COM9", port_map_directory=port_dir, rate=RATE, timeout=TIMEOUT)
    ended = []

    def run():
        try:
            work(line)
        except torvane.Error as error:
            ended.append(error)

    worker = threading.Thread(target=run, daemon=True)
    worker.start()
    deadline = time.monotonic() + 10
    while len(sim.frames()) < 10:
        assert time.monotonic() < deadline, "the work sent nothing"
        time.sleep(0.01)
    line.close()
    closed = time.monotonic()
    time.sleep(0.3)
    marker = torvane.Line("COM9", port_map_directory=port_dir, rate=RATE, timeout=TIMEOUT)
    quiet = time.monotonic() - closed
    marker.servo(4, rate=RATE).free()
    marker.close()
    # Frames come in the order sent: the one before the marker came before
    # close() returned, at least `quiet` before the marker (a few ms given to
    # the servo's own wake-up).
    deadline = time.monotonic() + 10
    while sim.frames()[-1:] != [bytes([0x84, 0, 0])]:
        assert time.monotonic() < deadline, "the marker frame never reached the trace"
        time.sleep(0.01)
    (last, _), (marked, _) = sim.timed_frames()[-2:]
    assert marked - last >= quiet * 1000 - 5, "a frame went out after close() returned"
    worker.join(timeout=5)
    assert not worker.is_alive(), "the work goes on after close()"
    assert [error.status for error in ended] == ["port-closed"], ended


SCRIPT = """
import sys, threading, time
import torvane
line = torvane.Line("COM9", port_map_directory=sys.argv[1], rate={rate}, timeout=0.2)
servo = line.servo(3, rate={rate})
motion = torvane.Motion(rate={rate})
motion.add_frame({{3: 7000}}, 0.1)
motion.add_frame({{3: 8000}}, 0.2)
work = {{
    "follow": lambda: [None for _ in servo.follow(hz=50)],
    "play": lambda: line.play(motion, loop=0),
    "sleep": lambda: time.sleep(60),
}}[sys.argv[2]]
threading.Thread(target=work, daemon=True).start()
time.sleep(0.5)
print("done")
"""


@pytest.mark.parametrize("inside", ["follow", "play", "sleep"])
def test_a_script_ending_with_a_daemon_thread_exits_and_lets_the_port_go(start_sim, port_dir, inside):
    start_sim("--id", "3", "--rate", str(RATE), "--no-wire-delay")
    ended = subprocess.run([sys.executable, "-c", SCRIPT.format(rate=RATE), port_dir, inside],
                           capture_output=True, text=True, timeout=60, env=os.environ)
    assert (ended.returncode, ended.stdout, ended.stderr) == (0, "done\n", "")
    assert port_is_free(port_dir)


def test_a_group_move_starts_from_the_last_target_any_call_sent(start_sim, open_line):
    sim = start_sim("--id", "5", "--servo", "6", "--no-wire-delay")
    line = open_line(rate=115200)
    group, servo, marker = line.group([5]), line.servo(5, rate=115200), line.servo(6, rate=115200)
    group.move({5: 7000}, duration=0.01)
    servo.move(9000)
    heard, raised = sim.frames_during(lambda: group.move({5: 9100}, duration=0.1), marker)
    assert raised is None
    assert targets_heard(heard, 5)[0] == 9000, "a glide from the group's own older target"
    heard, _ = sim.frames_during(lambda: (servo.free(), group.move({5: 7200}, duration=0.1)), marker)
    assert targets_heard(heard, 5)[:2] == [0, 7200], "a servo let go has no last target to start from"
