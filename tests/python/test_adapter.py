"""Slow USB adapters (the virtual servo's --latency) with the module's own
waits, learnt from the echo; a line without echo, and an adapter that does not
hear what it sends, which are port errors."""
import pytest

import torvane

THREE_SERVOS = ("--id", "3", "--rate", "115200", "--servo", "17:625000", "--servo", "30:1250000")


@pytest.mark.parametrize("latency", ["4", "16", "32"])
def test_scan_get_and_follow_work_on_a_slow_adapter(start_sim, port_dir, latency):
    start_sim(*THREE_SERVOS, "--latency", latency)
    line = torvane.Line("COM9", port_map_directory=port_dir)  # no time-out: the learnt waits
    try:
        assert [(servo.id, servo.rate) for servo in line.scan()] == [(3, 115200), (17, 625000), (30, 1250000)]
        servo = line.servo(17)  # its rate probed
        assert servo.rate == 625000
        assert 0 <= servo.get("stretch") <= 255
        assert len(list(line.servo(30, rate=1250000).follow(hz=100, count=20))) == 20
    finally:
        line.close()


def test_a_line_without_echo_is_a_port_error_naming_the_wiring(start_sim, port_dir):
    start_sim(*THREE_SERVOS, "--no-echo")
    line = torvane.Line("COM9", port_map_directory=port_dir)
    try:
        for call in (lambda: line.scan(), lambda: line.servo(3, rate=115200).get("stretch")):
            with pytest.raises(torvane.PortError) as raised:
                call()
            assert raised.value.status == "no-echo"
            assert "no echo came back: the adapter's TX and RX must both be on the servo line" in str(raised.value)
    finally:
        line.close()


def test_an_adapter_that_does_not_hear_what_it_sends_is_a_port_error_naming_it(start_sim, port_dir):
    start_sim(*THREE_SERVOS, "--answers-only")
    line = torvane.Line("COM9", port_map_directory=port_dir)
    try:
        for call in (lambda: line.scan(), lambda: line.servo(17, rate=625000).move(7600)):
            with pytest.raises(torvane.PortError) as raised:
                call()
            assert raised.value.status == "answer-without-echo"
            assert str(raised.value).startswith("COM9 does not echo what it sends: Torvane needs an adapter whose RX "
                                                "hears its TX on the one servo wire")
    finally:
        line.close()


def test_a_probe_answered_badly_is_a_warning_not_a_missing_servo(start_sim, open_line):
    start_sim("--id", "1", "--no-wire-delay", "--fault", "short")
    with pytest.warns(RuntimeWarning, match=r"ID 1 at 115200 bit/s answered badly \(short answer\)"):
        assert open_line().scan(ids=range(3), rates=[115200]) == []
