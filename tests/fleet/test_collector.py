"""fleet/collect-cim through the real wbemcli, against a stand-in for the tills' object managers."""

import pathlib
import re
import subprocess
import tempfile
import threading
import unittest

import object_manager
from object_manager import instances

HERE = pathlib.Path(__file__).resolve().parent
COLLECT = HERE.parent.parent / "fleet/collect-cim"
SECRET = "Kennwort"
DRIVE = {"model": "TS64GHSD630", "serial": "E214870391", "device": "sda", "used": 33}


class Collector(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = pathlib.Path(folder.name)
        self.list = self.folder / "tills"

    def serve(self, answers, more=""):
        self.server = object_manager.Server(answers)
        self.addCleanup(self.server.server_close)
        self.addCleanup(self.server.shutdown)
        port = self.server.server_port
        self.write("".join(f"{till}: http://{till}:{SECRET}@127.0.0.1:{port}\n" for till in answers) + more)

    def write(self, text, mode=0o600):
        self.list.write_text(text)
        self.list.chmod(mode)

    def collect(self, *arguments):
        done = subprocess.run([COLLECT, *arguments, self.list], capture_output=True, text=True, check=False)
        return done

    def samples(self, *arguments):
        done = self.collect(*arguments)
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        checked = subprocess.run(["promtool", "check", "metrics"], input=done.stdout, capture_output=True, text=True, check=False)
        self.assertEqual((checked.returncode, checked.stdout + checked.stderr), (0, ""))
        return [line for line in done.stdout.splitlines() if not line.startswith("#")]

    def result(self, answer, *arguments):
        """What comes of a till that answers so."""
        self.serve({"t": answer})
        lines = self.samples(*arguments)
        counts = dict(re.fullmatch(r'ssdlife_collect_tills{result="(\w+)"} (\d+)', x).groups() for x in lines if "collect_tills" in x)
        (result,) = (name for name, count in counts.items() if count == "1")
        self.assertIn(f'ssdlife_collect_up{{instance="t"}} {int(result == "answered")}', lines)
        return result

    def test_writes_what_a_till_told(self):
        silent = {**DRIVE, "device": "nvme0", "used": 255, "source": 3}
        self.serve({"till-1": instances({**DRIVE, "imminent": True}, silent)})
        lines = self.samples()
        self.assertIn(
            'ssdlife_info{instance="till-1",device="sda",model="TS64GHSD630",serial_number="E214870391",'
            'firmware_version="SBM02103",source="standard statistic"} 1',
            lines,
        )
        self.assertEqual([x for x in lines if "used_ratio" in x], ['ssdlife_rated_life_used_ratio{instance="till-1",device="sda"} 0.33'])
        self.assertIn('ssdlife_failure_imminent{instance="till-1",device="sda"} 1', lines)
        self.assertIn('ssdlife_powered_on_seconds_total{instance="till-1",device="nvme0"} 26316000', lines)

    def test_takes_a_drive_that_could_not_be_read_for_one_that_does_not_tell(self):
        unread = {**DRIVE, "device": "nvme0", "used": 0, "hours": 0}
        unused = {**DRIVE, "device": "sda", "used": 0, "hours": 1}
        self.serve({"t": instances(unread, unused)})
        lines = self.samples()
        self.assertEqual([x for x in lines if "used_ratio" in x], ['ssdlife_rated_life_used_ratio{instance="t",device="sda"} 0.00'])
        self.assertIn('source="none"', lines[0])

    def test_keeps_hostile_names_within_their_label(self):
        self.serve({"t": instances({**DRIVE, "model": 'a"b\\c\nd <&>', "serial": '"} 1,DriveModel="x"\x01'})})
        self.assertIn(r'model="a\"b\\c?d <&>",serial_number="\"} 1,DriveModel=\"x\"?"', self.samples()[0])

    def test_bears_what_is_no_utf8(self):
        self.serve({"t": instances(DRIVE).replace(b"TS64", b"TS\xe9\xff")})
        self.assertIn('model="TS??GHSD630"', self.samples()[0])

    def test_tells_a_till_without_ssds(self):
        self.assertEqual(self.result(object_manager.FAILED), "refused")

    def test_tells_a_till_that_hangs_up(self):
        self.assertEqual(self.result(None), "failed")

    def test_tells_a_till_that_is_slow(self):
        self.assertEqual(self.result(30, "--timeout", "1"), "timeout")

    def test_tells_garbage(self):
        whole = instances(DRIVE)
        for answer in (
            b"\xff\xfe<html>",
            whole[:900],
            object_manager.message("<IRETURNVALUE>\n</IRETURNVALUE>\n").encode(),
            whole.replace(b">33<", b">333<"),
            whole.replace(b">7310<", b">many<"),
            whole.replace(b"DriveModel", b"Other"),
            instances(DRIVE, DRIVE),
            whole.replace(b"?>\n", b'?>\n<!DOCTYPE CIM [<!ENTITY a "a">]>\n', 1),
            whole.replace(b"</CIM>", b" " * (2 << 20) + b"</CIM>"),
        ):
            with self.subTest(answer[:60]):
                self.assertEqual(self.result(answer), "garbage")

    def test_asks_two_hundred_at_a_time_and_counts_what_became_of_them(self):
        together = threading.Barrier(200)
        recorded = (HERE / "recorded/sfcb.xml").read_bytes()

        def once_all_have_asked():
            together.wait(60)
            return recorded

        answers = {f"till-{number:03}": once_all_have_asked for number in range(200)}
        for number in range(200, 300):
            answers[f"till-{number}"] = {8: None, 9: b"no XML"}.get(number % 10, recorded)
        self.serve(answers, "closed: http://127.0.0.1:1\n")
        lines = self.samples("--parallel", "200", "--timeout", "60")
        self.assertIn('ssdlife_collect_tills{result="answered"} 280', lines)
        self.assertIn('ssdlife_collect_tills{result="failed"} 11', lines)
        self.assertIn('ssdlife_collect_tills{result="garbage"} 10', lines)

    def test_shows_no_password_to_other_users(self):
        self.serve({"t": 2})
        seen = []

        def look():
            while not seen or "wbemcli" not in "".join(seen):
                for path in pathlib.Path("/proc").glob("[0-9]*/cmdline"):
                    try:
                        line = path.read_text()
                    except OSError:
                        continue
                    if "KAV_SSDLifeMonitor" in line:
                        seen.append(line)

        watcher = threading.Thread(target=look)
        watcher.start()
        self.samples("--timeout", "5")
        watcher.join()
        self.assertNotIn(SECRET, "".join(seen))

    def test_replaces_its_file_in_one_step(self):
        self.serve({"t": instances(DRIVE)})
        output = self.folder / "ssdlife-cim.prom"
        output.write_text("old")
        self.assertEqual(self.collect("--output", output).stdout, "")
        self.assertIn("ssdlife_info{", output.read_text())
        self.assertEqual(sorted(p.name for p in self.folder.iterdir()), ["ssdlife-cim.prom", "tills"])

    def test_refuses_a_bad_list_in_one_line(self):
        for text, mode, message in (
            ("", 0o600, "tills: no till"),
            ("t1 http://x\n", 0o600, 'tills:1: "TILL: http://[USER:PASSWORD@]HOST:PORT" expected'),
            ("ok: http://x\n-u/: http://x\n", 0o600, 'tills:2: "TILL: http://[USER:PASSWORD@]HOST:PORT" expected'),
            ("t1: http://x\nt1: http://y\n", 0o600, "tills:2: t1 stands there twice"),
            ("t1: http://u:p@x\n", 0o644, "tills: holds passwords and may be used by others: chmod 600"),
        ):
            with self.subTest(text):
                self.write(text, mode)
                done = self.collect()
                self.assertEqual((done.returncode, done.stdout), (1, ""))
                self.assertEqual(done.stderr.replace(f"{self.folder}/", ""), f"collect-cim: {message}\n")

    def test_says_that_wbemcli_is_missing(self):
        self.write("t1: http://127.0.0.1:1\n")
        done = self.collect("--wbemcli", "/nowhere/wbemcli")
        self.assertEqual(done.stderr, "collect-cim: /nowhere/wbemcli: not found; it is in Debian's sblim-wbemcli\n")
