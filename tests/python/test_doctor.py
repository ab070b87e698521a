"""torvane.doctor(): the checks torvane doctor makes, as Finding objects: the
machine's first, then the line of the port named, with reads only."""
import os

import torvane


def test_doctor_checks_the_line_of_the_port_named(start_sim, port_dir):
    sim = start_sim("--id", "3", "--servo", "17:625000", "--no-wire-delay")
    findings = torvane.doctor("COM9", port_map_directory=port_dir)
    assert findings and findings[0].check == "group"
    assert all(finding.verdict in ("ok", "warning") for finding in findings), findings
    echoes = [finding for finding in findings if finding.check == "echo"]
    assert [finding.rate for finding in echoes] == [115200, 625000, 1250000]
    assert all(finding.round_trip_median_ms is not None and finding.port == "COM9" for finding in echoes)
    (servos,) = [finding for finding in findings if finding.check == "servos"]
    assert servos.servos == [(3, 115200), (17, 625000)]
    assert all(frame[0] & 0xE0 in (0xE0, 0xA0) and len(frame) <= 4 for frame in sim.frames()), "reads only"


def test_doctor_names_a_port_that_is_not_there_and_reads_the_system_root_given(port_dir, tmp_path):
    (missing,) = [finding for finding in torvane.doctor("COM77", port_map_directory=port_dir)
                  if finding.check == "port"]
    assert (missing.verdict, missing.found, missing.port) == ("problem", "COM77: no such port", "COM77")
    assert missing.fix == "torvane ports lists the ports"
    os.makedirs(tmp_path / "proc" / "self")
    group = [finding for finding in torvane.doctor(port_map_directory=port_dir, system_root=tmp_path)
             if finding.check == "group"]
    assert group[0].found == "cannot tell who runs this (/proc/self/status unreadable)"
    assert group[0].fix is None and group[0].rate is None
