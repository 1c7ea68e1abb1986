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

    def wrestool(self, *args):
        return subprocess.run(["wrestool", *map(str, args)], capture_output=True, check=True).stdout

    def assertStartsAndCloses(self, s, exe):
        """The program shows its window without an error box and ends with 0 when closed."""
        proc = s.start(exe, cwd=exe.parent)
        try:
            win = s.wait_window(cls="TForm1", timeout=20)
            self.assertEqual(s.windows(cls="#32770"), [], "no error box")
            s.close_window(win["hwnd"])
            self.assertEqual(proc.wait(20), 0)
        finally:
            if proc.alive():
                proc.kill()

    def extract(self, exe, name):
        return self.wrestool("-x", "--raw", "--type=RT_RCDATA", f"--name={name}", exe)

    def test_resources_listed_and_replaced(self):
        s = Session.get()
        d = s.work_dir("packed_runtime")
        settings = d / "settings.txt"
        settings.write_bytes(b"NTB\r\nTitle\r\n")
        extra = d / "extra.txt"
        extra.write_bytes(b"first")
        exe = pack(s, d / "m.exe", settings=settings, resources={"data1": extra})

        # icoutils reads the file: three named data entries beside the
        # runtime's icon group and version info. (wrestool prints the type
        # name in place of a string resource name, so names are checked by
        # extracting them.)
        listing = self.wrestool("-l", exe).decode()
        self.assertEqual(listing.count("--type='RT_RCDATA'"), 3, listing)
        self.assertIn("--type=14 --name='MAINICON'", listing)
        self.assertIn("--type=16", listing)
        self.assertEqual(self.extract(exe, "FLASHRES"), example_movie(s).read_bytes())
        self.assertEqual(self.extract(exe, "INIRES"), b"NTB\r\nTitle\r\n")
        self.assertEqual(self.extract(exe, "DATA1"), b"first")

        # Packing the packed file again replaces entries instead of adding.
        extra.write_bytes(b"second, longer")
        pack(s, exe, runtime=exe, resources={"data1": extra})
        listing2 = self.wrestool("-l", exe).decode()
        self.assertEqual(listing2.count("--type='RT_RCDATA'"), 3, listing2)
        self.assertEqual(self.extract(exe, "DATA1"), b"second, longer")
        self.assertEqual(self.extract(exe, "INIRES"), b"NTB\r\nTitle\r\n")

        # And the repacked program still starts and finds its movie.
        self.assertStartsAndCloses(s, exe)

    def test_program_icon_and_version_information(self):
        s = Session.get()
        d = s.work_dir("identity")
        icon = d / "show.ico"
        subprocess.run(["convert", "-size", "32x32", "xc:#FF00FF", "-define", "icon:auto-resize=32,16",
                        str(icon)], check=True)
        exe = d / "Show.exe"
        from scenario import vlmpack
        vlmpack(s, "--runtime", s.win_build("velmora.exe"), "--movie", example_movie(s), "--icon", icon,
                "--product", "My Show", "--product-version", "2.5.1.7", "--company", "Example Films",
                "--description", "An example show", "--copyright", "(c) 2026 Example Films", "-o", exe)

        # The icon group is replaced: the icons it names are the file's images.
        extracted = d / "extracted.ico"
        extracted.write_bytes(self.wrestool("-x", "--type=14", exe))
        listed = subprocess.run(["icotool", "-l", str(extracted)], capture_output=True, text=True,
                                check=True).stdout
        self.assertIn("--width=32 --height=32", listed)
        self.assertIn("--width=16 --height=16", listed)
        self.assertEqual(self.wrestool("-l", exe).decode().count("--type=3 "), 2)

        version = self.wrestool("-x", "--raw", "--type=16", exe).decode("utf-16-le", errors="replace")
        for text in ("My Show", "2.5.1.7", "Example Films", "An example show", "(c) 2026 Example Films",
                     "Show.exe"):
            self.assertIn(text, version)

        # The program still starts with its new face.
        self.assertStartsAndCloses(s, exe)


if __name__ == "__main__":
    unittest.main()
