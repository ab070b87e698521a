"""The module's example end to end, on a line with three servos at three rates."""
import torvane

from conftest import TIMEOUT

DEFAULTS = {"stretch": 60, "speed": 127, "temperature": 80, "current": 128, "punch": 1, "deadband": 2,
            "damping": 128, "protection": 250, "reverse": 0, "rotation": 0, "slave": 0,
            "limit_high": 11500, "limit_low": 3500, "offset": 220, "version": 18}


def test_the_example_finds_reads_writes_moves_and_keeps_a_servo(start_sim, port_dir, tmp_path):
    sim = start_sim("--id", "3", "--rate", "1250000", "--servo", "17:625000", "--servo", "30:115200",
                    "--no-wire-delay")
    dump = str(tmp_path / "arm3.SVB")
    seen = []
    with torvane.Line("COM9", port_map_directory=port_dir, timeout=TIMEOUT / 2) as line:
        for servo in line.scan():
            seen.append((servo.id, servo.rate, servo.get("stretch")))
        s = line.servo(3, rate=1250000)
        changes = s.set(stretch=60, punch=2)
        moved, freed = s.move(7500), s.free()
        s.dump(dump)
        s.set(stretch=100, punch=5, limit_high=9000)
        loaded = s.load(dump)
        after = s.get()
        other = line.servo(17).get()

    assert seen == [(30, 115200, 60), (17, 625000, 60), (3, 1250000, 60)]
    assert changes == {"punch": (1, 2)}
    assert 3500 <= moved <= 11500 and 3500 <= freed <= 11500
    with open(dump, "rb") as file:
        assert file.read() == (b"[Torvane]\r\nSTR=60\r\nSPD=127\r\nTMP=80\r\nCUR=128\r\nPUNCH=2\r\nDBAND=2\r\n"
                               b"DUMP=128\r\nSAF=250\r\nREVERSE=0\r\nKRKR=0\r\nSLAVE=0\r\nLIM_L=11500\r\n"
                               b"LIM_R=3500\r\n\r\n")
    assert loaded == {"stretch": (100, 60), "punch": (5, 2), "limit_high": (9000, 11500)}
    assert after == dict(DEFAULTS, punch=2)
    assert other == DEFAULTS, "a write to one servo changed another"
    assert line.closed
    # Every block write went to servo 3: command byte 0xC3, sub-command 0.
    writes = [frame for frame in sim.frames() if len(frame) == 60]
    assert writes and all(frame[:2] == b"\xc3\x00" for frame in writes)


def test_a_servo_found_by_its_id_alone_or_as_the_only_one(start_sim, open_line):
    start_sim("--id", "7", "--rate", "625000", "--no-wire-delay")
    line = open_line()
    assert (line.servo(7).id, line.servo(7).rate) == (7, 625000)
    only = line.servo()
    assert (only.id, only.rate) == (7, 625000)
    assert repr(only) == "<torvane.Servo id=7 rate=625000 on COM9>"
    assert [(s.id, s.rate) for s in line.scan(ids=range(5, 10), rates=[625000])] == [(7, 625000)]
    assert line.scan(ids=range(8, 32), rates=[625000]) == []
