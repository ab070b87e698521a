"""torvane.Robot on torvane-sim --robot: a robot of two virtual lines opened
on them (and refused), checked, posed and moved in degrees with every
refusal sending nothing, calibrated from shafts a hand turns, playing a
JointMotion across both lines, closed from another thread, running its
control loop, and closed at the interpreter's exit."""
import json
import math
import os
import subprocess
import sys
import threading
import time

import pytest

import torvane
from conftest import BIPED, ROBOT_TIMEOUT

RESTED = BIPED + "rest_deg: {left_knee: -10, right_knee: 5, left_elbow: 10}\n"


def kneel(kneel_for=0.3):
    motion = torvane.JointMotion(robot="biped")
    motion.add_frame({"left_knee": 0, "right_knee": 0, "left_elbow": 0}, 0.1, name="stand")
    motion.add_frame({"left_knee": -30, "right_knee": -30, "left_elbow": 20}, kneel_for, name="kneel",
                     speed={"left_elbow": 60})
    return motion


def test_a_robot_of_two_lines_opens_on_its_ports_for_the_run_and_is_checked(robot_sim, open_robot):
    sim = robot_sim()
    robot = open_robot(sim)
    assert robot.name == "biped"
    assert [(line["name"], line["port"], line["rate"]) for line in robot.lines] == [
        ("legs", sim.ports["legs"], 1250000), ("arms", sim.ports["arms"], 625000)]
    assert repr(robot) == f"<torvane.Robot 'biped' on legs={sim.ports['legs']}, arms={sim.ports['arms']}>"
    joints = robot.joints()
    assert [joint["name"] for joint in joints] == ["left_knee", "right_knee", "left_elbow"]
    assert joints[0]["limits_deg"] == (-90, 10) and joints[0]["range_deg"] is None
    assert joints[1]["reverse"] and not joints[1]["calibrated"] and joints[1]["zero"] == 7500
    check = robot.check()
    assert check["exit_status"] == 0 and check["all_in_place"]
    assert [joint["state"] for joint in check["joints"]] == ["in-place"] * 3
    assert check["lines"][0]["found"] == [(3, 1250000), (4, 1250000)]
    assert sim.acts("legs") == [] and sim.acts("arms") == [], "a check only reads"


def test_a_robot_that_cannot_open_is_refused_naming_the_line_or_the_field(robot_sim, port_dir, tmp_path):
    sim = robot_sim()
    with pytest.raises(torvane.PortError) as same:
        torvane.Robot(sim.robot_file, {"legs": sim.ports["legs"], "arms": sim.devices["legs"]},
                      port_map_directory=port_dir, timeout=ROBOT_TIMEOUT)
    assert (same.value.status, same.value.line) == ("same-adapter", "arms")
    with pytest.raises(torvane.InvalidValue) as unknown:
        torvane.Robot(sim.robot_file, {**sim.ports, "tail": "COM7"}, port_map_directory=port_dir)
    assert unknown.value.line == "tail"
    with pytest.raises(torvane.PortError) as missing:
        torvane.Robot(sim.robot_file, {"legs": sim.ports["legs"], "arms": "COM250"}, port_map_directory=port_dir)
    assert (missing.value.status, missing.value.line, missing.value.port) == ("missing", "arms", "COM250")
    assert 'ports={"arms": ...}' in str(missing.value)
    bad = tmp_path / "bad.yaml"
    bad.write_text(BIPED.replace("id: 3,", 'id: "3",'))
    with pytest.raises(torvane.FileError) as refused:
        torvane.Robot(str(bad), sim.ports, port_map_directory=port_dir)
    assert (refused.value.field, refused.value.file) == ("joints.left_knee.id", str(bad))
    assert isinstance(refused.value, OSError)
    assert refused.value.exit_status == 2


def test_the_pose_is_read_in_degrees_only_with_free_true(robot_sim, open_robot):
    sim = robot_sim()
    robot = open_robot(sim)
    with pytest.raises(torvane.InvalidValue) as unasked:
        robot.pose()
    assert "free=True" in str(unasked.value)
    assert sim.acts("legs") == [] and sim.acts("arms") == []
    assert robot.pose(free=True) == {"left_knee": 0.0, "right_knee": 0.0, "left_elbow": 0.0}
    assert not math.copysign(1, robot.pose(free=True, joints=["right_knee"])["right_knee"]) < 0
    # A hand holds the knees, free now, where it wants them.
    assert "follows a path" in sim.control("path legs:1 0:8300")
    assert "follows a path" in sim.control("path legs:2 0:8300")
    assert robot.pose(free=True, joints=["left_knee", "right_knee"]) == {"left_knee": 27.0, "right_knee": -27.0}
    assert sim.acts("legs")[-2:] == ["free request ID 3", "free request ID 4"]


def test_a_move_honours_reverse_and_limits_and_sends_nothing_when_a_target_is_refused(robot_sim, open_robot):
    sim = robot_sim()
    robot = open_robot(sim)
    robot.move({"left_knee": -30, "right_knee": 20}, speed=40)
    assert sim.acts("legs") == ["write speed ID 3 value 40", "write speed ID 4 value 40",
                                "position ID 3 target 6611", "position ID 4 target 6907"]
    sim.clear()
    for targets, kind, words in [({"right_knee": 5, "left_knee": 20}, torvane.InvalidValue, "limits_deg"),
                                 ({"right_knee": 5, "tail": 0}, torvane.InvalidValue, 'no joint "tail"'),
                                 ({"right_knee": 5, "left_knee": True}, TypeError, "int or float"),
                                 ({3: 0}, TypeError, "str")]:
        with pytest.raises(kind) as refused:
            robot.move(targets)
        assert words in str(refused.value)
    with pytest.raises(torvane.InvalidValue):
        robot.move({"right_knee": 5}, speed=128)
    time.sleep(0.1)
    assert sim.acts("legs") == [] and sim.acts("arms") == []


def test_a_move_with_a_duration_glides_from_the_last_target_sent(robot_sim, open_robot):
    sim = robot_sim()
    robot = open_robot(sim)
    robot.move({"right_knee": 20})
    sim.clear()
    robot.move({"right_knee": 0, "left_elbow": 10}, duration=0.3)
    time.sleep(0.1)
    knee = sim.targets("legs", 4)
    assert knee[0] == 6907 and knee[-1] == 7500 and knee == sorted(knee) and len(knee) >= 5
    assert set(sim.targets("arms", 1)) == {7796}, "no target before: straight there"


def test_the_calibration_is_read_and_zero_and_range_recorded_from_a_hand(robot_sim, open_robot, tmp_path):
    sim = robot_sim()
    robot = open_robot(sim)
    assert robot.calibration()["joints"] == {"left_knee": None, "right_knee": None, "left_elbow": None}
    robot.pose(free=True)
    sim.control("path legs:1 0:7100")
    zero = robot.record_zero(["left_knee"])
    assert zero["recorded"]["left_knee"]["zero"] == 7100 and zero["freed"] == ["left_knee"]
    assert robot.joints()[0]["zero"] == 7100
    held = json.loads((tmp_path / "biped.calibration.json").read_text())
    assert held["joints"]["left_knee"]["robot"] == "biped"

    sim.control("path legs:1 60:5500 160:5500 300:9500 400:9500 460:7100")
    ends = time.monotonic() + 0.6
    tables = []

    def until(rows):
        tables.append(rows)
        return time.monotonic() > ends

    ranged = robot.record_range(until, joints=["left_knee"])
    entry = ranged["recorded"]["left_knee"]
    assert (entry["zero"], entry["low"], entry["high"]) == (7100, 5500, 9500)
    assert tables[-1][0]["joint"] == "left_knee" and tables[-1][0]["low_deg"] == -54.0
    assert robot.calibration()["joints"]["left_knee"]["high"] == 9500
    assert robot.joints()[0]["range_deg"] == (-54.0, 10.0)

    def fails(rows):
        raise RuntimeError("the person gave up")

    with pytest.raises(RuntimeError, match="gave up"):
        robot.record_range(fails)
    assert robot.calibration()["joints"]["right_knee"] is None, "nothing recorded"

    limits = robot.write_limits(dry_run=True)
    assert limits[0]["joint"] == "left_knee" and limits[0]["before"] == (3500, 11500)
    assert not any(change["written"] for change in limits)
    assert not any(act.startswith("write block") for act in sim.acts("legs"))


def test_a_joint_motion_plays_across_both_lines_ending_on_its_last_frame(robot_sim, open_robot, tmp_path):
    sim = robot_sim()
    robot = open_robot(sim)
    path = str(tmp_path / "kneel.json")
    kneel().save(path)
    motion = torvane.JointMotion.load(path)
    assert (motion.robot, len(motion), motion.joints) == ("biped", 2, ["left_elbow", "left_knee", "right_knee"])
    assert motion.frames[1]["positions_deg"] == {"left_knee": -30, "right_knee": -30, "left_elbow": 20}
    report = robot.play(motion)
    assert not report["stopped"] and report["frame"] == 1
    assert [line["line"] for line in report["lines"]] == ["legs", "arms"]
    time.sleep(0.1)
    for line, servo_id, end in [("legs", 3, 6611), ("legs", 4, 8389), ("arms", 1, 8093)]:
        targets = sim.targets(line, servo_id)
        assert targets[0] == 7500 and targets[-1] == end
        assert targets in (sorted(targets), sorted(targets, reverse=True))
    assert report["last_sent"]["left_knee"] == pytest.approx(-30, abs=0.02)

    other = torvane.JointMotion(robot="quadruped")
    other.add_frame({"left_knee": 0}, 0.1)
    sim.clear()
    with pytest.raises(torvane.FileError, match='for the robot "quadruped"'):
        robot.play(other)
    assert robot.play(kneel(), dry_run=True)["lines"] == []
    with pytest.raises(torvane.InvalidValue, match="hz=0"):
        robot.play(kneel(), hz=0)
    time.sleep(0.1)
    assert sim.acts("legs") == [] and sim.acts("arms") == []

    pose = robot.record_frame(str(tmp_path / "pose.json"), 0.5, name="pose")
    assert pose["name"] == "pose" and set(pose["positions_deg"]) == {"left_knee", "right_knee", "left_elbow"}


def test_close_from_another_thread_stops_a_play_before_its_next_frame(robot_sim, open_robot, port_dir):
    sim = robot_sim()
    robot = open_robot(sim)
    ended = []

    def play():
        try:
            robot.play(kneel(), loop=0)
        except torvane.Error as error:
            ended.append(error)

    worker = threading.Thread(target=play)
    worker.start()
    deadline = time.monotonic() + 10
    while len(sim.targets("arms", 1)) < 10:
        assert time.monotonic() < deadline, "the play did not start"
        time.sleep(0.01)
    robot.close()
    worker.join(timeout=10)
    assert not worker.is_alive(), "the play goes on after close()"
    assert [(type(error), error.status) for error in ended] == [(torvane.PortError, "port-closed")]
    assert robot.closed
    with pytest.raises(torvane.PortError):
        robot.check()
    torvane.Robot(sim.robot_file, sim.ports, port_map_directory=port_dir).close()


def test_the_control_loop_writes_and_reads_hundreds_of_ticks(robot_sim, open_robot):
    sim = robot_sim(RESTED)
    with open_robot(sim) as robot:
        assert robot.activate() == {}
        assert robot.active
        assert not any("free" in act for act in sim.acts("legs") + sim.acts("arms"))
        with pytest.raises(torvane.InvalidValue) as beside:
            robot.move({"left_knee": 0})
        assert beside.value.status == "robot-active"
        sim.clear()
        sent = None
        next_tick = time.monotonic()
        for tick in range(300):
            sway = 8 * math.sin(tick * 2 * math.pi / 200)
            targets = {"left_knee": -10 + sway, "right_knee": 5 - sway, "left_elbow": 10 + sway}
            missed = robot.write(targets)
            read = robot.read()
            assert set(read) == {"left_knee", "right_knee", "left_elbow"}
            if sent and not missed:
                for joint, sample in read.items():
                    assert sample["degrees"] == pytest.approx(sent[joint], abs=1.1), (joint, tick)
                    assert sample["radians"] == pytest.approx(math.radians(sample["degrees"]))
                    assert 0 <= sample["age"] < 1
            sent = targets
            next_tick += 0.01
            time.sleep(max(0.0, next_tick - time.monotonic()))
        time.sleep(0.1)
        assert len(sim.targets("legs", 3)) == 300 and len(sim.targets("arms", 1)) == 300
        with pytest.raises(torvane.InvalidValue):
            robot.write({"left_knee": 50})
        robot.deactivate()
        assert not robot.active and robot.read() == {}
        with pytest.raises(torvane.InvalidValue) as inactive:
            robot.write(sent)
        assert inactive.value.status == "robot-inactive"
    assert robot.closed


SCRIPT = """
import sys, threading, time
import torvane
robot = torvane.Robot(sys.argv[1], {{"legs": "{legs}", "arms": "{arms}"}}, port_map_directory=sys.argv[2])
motion = torvane.JointMotion(robot="biped")
motion.add_frame({{"left_knee": 0, "left_elbow": 0}}, 0.1)
motion.add_frame({{"left_knee": -20, "left_elbow": 20}}, 0.2)
threading.Thread(target=lambda: robot.play(motion, loop=0), daemon=True).start()
time.sleep(0.5)
print("done")
"""


def test_a_script_ending_with_a_daemon_thread_playing_exits_and_lets_the_ports_go(robot_sim, port_dir):
    sim = robot_sim()
    script = SCRIPT.format(legs=sim.ports["legs"], arms=sim.ports["arms"])
    ended = subprocess.run([sys.executable, "-c", script, sim.robot_file, port_dir],
                           capture_output=True, text=True, timeout=60, env=os.environ)
    assert (ended.returncode, ended.stdout, ended.stderr) == (0, "done\n", "")
    assert len(sim.targets("arms", 1)) > 5
    torvane.Robot(sim.robot_file, sim.ports, port_map_directory=port_dir).close()
