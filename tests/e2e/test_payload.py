"""The payload and file helpers on a real file system, through a test
program that vlmpack has given resources of its own."""
import subprocess
import unittest

from harness import Session
from scenario import example_movie, pack


class Payload(unittest.TestCase):
    def test_payload_helpers(self):
        s = Session.get()
        d = s.work_dir("payload")
        exe = pack(s, d / "payload_check.exe", runtime=s.win_build("tests/payload_check.exe"),
                   movie=example_movie(s))
        result = s.run(exe, "550", "400", cwd=d, timeout=60)
        print(result.stdout)
        self.assertIn("0 failed", result.stdout)
        self.assertNotIn("FAIL", result.stdout)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


class PackedRuntime(unittest.TestCase):
    """The packed runtime is a PE that the standard tools read, with the
    runtime's own resources kept and repacking replacing entries."""

    def wrestool(self, path):
        out = subprocess.run(["wrestool", "-l", str(path)], capture_output=True, text=True, check=True)
        return out.stdout

    def test_resources_listed_and_replaced(self):
        s = Session.get()
        d = s.work_dir("packed_runtime")
        settings = d / "settings.txt"
        settings.write_bytes(b"NTB\r\nTitle\r\n")
        extra = d / "extra.txt"
        extra.write_bytes(b"first")
        exe = pack(s, d / "m.exe", settings=settings, resources={"data1": extra})
        listing = self.wrestool(exe)
        for needle in ("--type='RT_RCDATA' --name='FLASHRES'", "--type='RT_RCDATA' --name='INIRES'",
                       "--type='RT_RCDATA' --name='DATA1'", "--type=14 --name='MAINICON'", "--type=16"):
            self.assertIn(needle, listing.replace('"', "'"))

        # Packing the packed file again replaces entries instead of adding.
        extra.write_bytes(b"second, longer")
        pack(s, exe, runtime=exe, resources={"data1": extra})
        listing2 = self.wrestool(exe)
        self.assertEqual(listing2.count("DATA1"), 1, listing2)
        self.assertEqual(listing2.count("FLASHRES"), 1, listing2)
        got = subprocess.run(["wrestool", "-x", "--type=RT_RCDATA", "--name=DATA1", str(exe)],
                             capture_output=True, check=True).stdout
        self.assertEqual(got, b"second, longer")


if __name__ == "__main__":
    unittest.main()
