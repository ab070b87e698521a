"""Several servos at once: Line.group (free, move), torvane.Motion (load,
add_frame, save) and Line.play, against two virtual servos on one line."""
import _thread
import json
import threading
import time

import pytest

import torvane

RATE = 1250000


def targets_heard(frames, servo_id):
    return [frame[1] * 128 + frame[2] for frame in frames
            if len(frame) == 3 and frame[0] == 0x80 | servo_id]


@pytest.fixture
def two_servos(start_sim, open_line):
    sim = start_sim("--id", "3", "--rate", str(RATE), "--servo", f"4:{RATE}", "--no-wire-delay")
    return sim, open_line(rate=RATE)


def test_a_group_is_posed_by_hand_then_moved_from_its_last_targets(two_servos):
    sim, line = two_servos
    group = line.group([4, 3])
    assert group.ids == [3, 4] and group.rate == RATE
    pose = group.free()
    assert sorted(pose) == [3, 4] and all(1 <= position <= 16383 for position in pose.values())

    assert group.move({3: 7000, 4: 8000}, duration=0.05, speed=90) == {3: 7000, 4: 8000}
    heard, raised = sim.frames_during(lambda: group.move({3: 8000, 4: 7000}, duration=0.2),
                                      line.servo(4, rate=RATE))
    assert raised is None
    three, four = targets_heard(heard, 3), targets_heard(heard, 4)
    assert three[0] == 7000 and three[-1] == 8000, "interpolated from the last target sent"
    assert three == sorted(three) and four == sorted(four, reverse=True)
    assert len(three) > 5


def test_a_motion_is_built_saved_loaded_and_played(two_servos, tmp_path):
    sim, line = two_servos
    motion = torvane.Motion(rate=RATE)
    motion.add_frame({3: 7000, 4: 8000}, 0.05, name="stand")
    motion.add_frame({3: 9000}, 0.2, name="kneel", speed={3: 100}, ease="smooth")
    path = tmp_path / "kneel.json"
    motion.save(path)
    assert json.loads(path.read_text())["frames"][1]["ease"] == "smooth"
    loaded = torvane.Motion.load(str(path))
    assert len(loaded) == 2 and loaded.frames[1]["positions"] == {3: 9000}

    report = {}
    heard, raised = sim.frames_during(lambda: report.update(line.play(loaded, hz=100)), line.servo(3, rate=RATE))
    assert raised is None and report["ticks"] > 10
    three = targets_heard(heard, 3)
    assert three[0] == 7000 and three[-1] == 9000 and three == sorted(three)
    assert targets_heard(heard, 4)[-1] == 8000, "a servo left out holds its target"


@pytest.mark.parametrize("build, says", [
    (lambda m: m.add_frame({3: 0}, 0.1), "0 is the free request"),
    (lambda m: m.add_frame({40: 7000}, 0.1), "a servo ID is 0..31"),
    (lambda m: m.add_frame({3: 7000}, 0), "duration"),
    (lambda m: m.add_frame({3: 7000}, 0.1, ease="bouncy"), "linear or smooth"),
    (lambda m: m.add_frame({3: 7000}, 0.1, speed={3: 200}), "speed.3: 200 is outside 0..127"),
])
def test_a_frame_a_motion_cannot_hold_is_refused(build, says):
    motion = torvane.Motion(rate=RATE)
    with pytest.raises(torvane.InvalidValue, match=says):
        build(motion)
    assert len(motion) == 0


@pytest.mark.parametrize("build", [
    lambda m: m.add_frame({5: True}, 0.1),  # position 1, an end stop
    lambda m: m.add_frame({True: 7500}, 0.1),  # servo 1
    lambda m: m.add_frame({3: 7500}, 0.1, speed={3: False}),
    lambda m: m.add_frame({3: 7500.0}, 0.1),
    lambda m: m.add_frame([(3, 7500)], 0.1),
])
def test_a_frame_of_values_that_are_no_ints_is_a_type_error(build):
    motion = torvane.Motion(rate=RATE)
    with pytest.raises(TypeError, match="must be"):
        build(motion)
    assert len(motion) == 0


def test_a_group_move_to_a_bool_moves_no_servo(two_servos):
    sim, line = two_servos
    group = line.group([3, 4])
    heard, raised = sim.frames_during(lambda: group.move({True: 7500}, duration=0.05), line.servo(4, rate=RATE))
    assert isinstance(raised, TypeError) and "a servo ID must be an int, not bool True" in str(raised)
    assert not heard


@pytest.mark.parametrize("options, says", [
    ({"tempo": float("nan")}, "tempo=nan: a tempo is 0.01..100"),
    ({"hz": 0}, "hz=0: ticks a second are 1..1000"),
    ({"loop": -1}, "loop=-1: a count of loops"),
])
def test_play_options_are_refused_in_pythons_words(two_servos, options, says):
    sim, line = two_servos
    motion = torvane.Motion(rate=RATE)
    motion.add_frame({3: 7000}, 0.05)
    with pytest.raises(torvane.InvalidValue) as refused:
        line.play(motion, **options)
    assert says in str(refused.value) and "--" not in str(refused.value)


def test_a_motion_file_nested_far_too_deep_is_a_file_error(tmp_path):
    path = tmp_path / "deep.json"
    path.write_text('{"torvane_motion": 1, "rate": 115200, "frames": [{"duration_ms": '
                    + "[" * 200000 + "]" * 200000 + "}]}")
    with pytest.raises(torvane.FileError, match="frame 1: duration_ms: nested deeper than 16 levels") as refused:
        torvane.Motion.load(str(path))
    assert len(str(refused.value)) < 300


def test_a_recording_lets_no_servo_go_when_its_file_cannot_be_written(two_servos, tmp_path):
    sim, line = two_servos
    group = line.group([3, 4])
    motion = torvane.Motion(rate=RATE)
    heard, raised = sim.frames_during(lambda: motion.record(group, tmp_path / "missing" / "walk.json", 0.5),
                                      line.servo(4, rate=RATE))
    assert isinstance(raised, torvane.FileError) and "no servo was let go" in str(raised)
    assert not heard and len(motion) == 0

    pose = motion.record(group, tmp_path / "walk.json", 0.5, name="stand")
    assert sorted(pose) == [3, 4]
    assert torvane.Motion.load(tmp_path / "walk.json").frames[0]["positions"] == pose


def test_a_target_beyond_the_limiters_is_refused_with_nothing_sent(two_servos, tmp_path):
    sim, line = two_servos
    motion = torvane.Motion(rate=RATE)
    motion.add_frame({3: 7000, 4: 12000}, 0.1)
    heard, raised = sim.frames_during(lambda: line.play(motion), line.servo(4, rate=RATE))
    assert isinstance(raised, torvane.InvalidValue)
    assert "servo 4, frame 1: position 12000 is outside" in str(raised)
    assert not targets_heard(heard, 3)
    path = tmp_path / "bad.json"
    path.write_text('{"torvane_motion": 2, "rate": 1250000, "frames": []}')
    with pytest.raises(torvane.FileError, match="unknown version 2"):
        torvane.Motion.load(str(path))


def test_ctrl_c_stops_a_play_within_a_tick_and_lets_no_servo_go(two_servos):
    sim, line = two_servos
    motion = torvane.Motion(rate=RATE)
    motion.add_frame({3: 7000, 4: 8000}, 0.05)
    motion.add_frame({3: 9000, 4: 6000}, 30)
    threading.Timer(0.5, _thread.interrupt_main).start()
    started = time.monotonic()
    with pytest.raises(KeyboardInterrupt):
        line.play(motion)
    assert time.monotonic() - started < 20, "the play went on after Ctrl+C"
    heard = sim.frames()
    assert all(target != 0 for servo_id in (3, 4) for target in targets_heard(heard, servo_id))
    assert line.group([3, 4]).move({3: 7500, 4: 7500}, duration=0.05), "the line is usable afterwards"
