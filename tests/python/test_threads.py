"""The GIL is let go while a call waits on the line, a line shared by
threads carries one exchange at a time, and Ctrl+C reaches a long scan."""
import _thread
import threading
import time

import pytest

import torvane


class Ticker:
    """A second Python thread that notes the time as often as it runs."""

    def __init__(self):
        self.times = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run)
        self._thread.start()

    def _run(self):
        while not self._stop.is_set():
            self.times.append(time.monotonic())
            time.sleep(0.001)

    def stop(self):
        self._stop.set()
        self._thread.join()

    def ran_between(self, start, end):
        return sum(1 for moment in self.times if start < moment < end)


def test_another_thread_runs_while_a_block_read_waits(start_sim, open_line):
    # The servo answers 1.5 s late: the read waits out its whole second.
    start_sim("--id", "1", "--no-wire-delay", "--fault", "late")
    servo = open_line(timeout=1.0).servo(1, rate=115200)
    ticker = Ticker()
    start = time.monotonic()
    with pytest.raises(torvane.NoAnswer):
        servo.get()
    end = time.monotonic()
    ticker.stop()
    # Held by the read, the GIL would let the ticker run only at the edges of the call.
    assert ticker.ran_between(start + 0.2, end - 0.2) > 0


def test_threads_sharing_a_line_each_get_their_answers(start_sim, open_line):
    sim = start_sim("--id", "1", "--servo", "2")
    line = open_line()
    results = {1: [], 2: []}
    failures = []

    def work(id):
        servo = line.servo(id, rate=115200)
        try:
            for _ in range(15):
                results[id].append((servo.get("stretch", "punch"), servo.free()))
        except torvane.Error as error:
            failures.append(error)

    threads = [threading.Thread(target=work, args=(id,)) for id in (1, 2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []
    for id in (1, 2):
        assert len(results[id]) == 15 and all(values == (60, 1) for values, _ in results[id])
    # Two frames an iteration (the block read, the free request) and not one more.
    deadline = time.monotonic() + 10
    while len(sim.frames()) < 60 and time.monotonic() < deadline:
        time.sleep(0.01)
    assert len(sim.frames()) == 60


def test_closing_a_line_while_another_thread_waits_on_it(start_sim, open_line):
    start_sim("--id", "1", "--no-wire-delay", "--fault", "late")
    line = open_line(timeout=1.0)
    servo = line.servo(1, rate=115200)
    outcome = []

    def read():
        try:
            servo.get()
        except torvane.Error as error:
            outcome.append(error)

    reader = threading.Thread(target=read)
    reader.start()
    time.sleep(0.3)
    line.close()
    reader.join()
    assert [error.status for error in outcome] == ["no-answer"]
    with pytest.raises(torvane.PortError):
        servo.get()


def test_ctrl_c_stops_a_scan_after_its_probe(start_sim, open_line):
    sim = start_sim("--id", "1", "--no-wire-delay")
    line = open_line()  # every silent probe of the 96 waits out its 0.2 s
    threading.Timer(0.5, _thread.interrupt_main).start()
    with pytest.raises(KeyboardInterrupt):
        line.scan()
    assert len(line.servo(1, rate=115200).get()) == 15, "the line is usable afterwards"
    assert len(sim.frames()) < 96
