"""Which window a packed program opens, decided by its first argument and
its file name, observed on the real program under Wine."""
import shutil
import unittest

from harness import Session
from scenario import pack

WINDOW_CLASSES = ("TForm1", "TForm2", "TForm3")


class RunModes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.s = Session.get()
        cls.dir = cls.s.work_dir("run_modes")
        exe = pack(cls.s, cls.dir / "movie.exe")
        for name in ("movie.scr", "runexe", "movie.dat"):
            shutil.copy(exe, cls.dir / name)

    def assert_opens(self, program, args, expected):
        s = self.s
        label = f"{program} {' '.join(args)} -> {expected}"
        proc = s.start(self.dir / program, *args, cwd=self.dir)
        try:
            if expected is None:
                self.assertEqual(proc.wait(20), 0, label)
                for cls in WINDOW_CLASSES:
                    self.assertEqual(s.windows(cls=cls, all=True), [], label)
                return
            win = s.wait_window(cls=expected, timeout=20)
            self.assertTrue(win["visible"], label)
            for cls in WINDOW_CLASSES:
                if cls != expected:
                    self.assertEqual(s.windows(cls=cls, all=True), [], f"{label}: unexpected {cls}")
            s.inspect("close", win["hwnd"])
            self.assertEqual(proc.wait(20), 0, label)
        finally:
            if proc.alive():
                proc.kill()
            s.wait_gone(cls=expected or "TForm1", timeout=10)

    def test_arguments_and_extensions(self):
        cases = [
            ("movie.exe", [], "TForm1"),
            ("movie.exe", ["/s"], "TForm1"),
            ("movie.exe", ["/S:"], "TForm1"),
            ("movie.exe", ["/c:2034"], "TForm2"),
            ("movie.exe", ["-c"], "TForm2"),
            ("movie.exe", ["/Config"], "TForm2"),
            ("movie.exe", ["/p", "2034"], "TForm3"),
            ("movie.scr", [], "TForm2"),
            ("movie.scr", ["/S"], "TForm1"),
            ("movie.scr", ["/SAVE"], "TForm2"),
            ("movie.scr", ["/c"], "TForm2"),
            ("movie.scr", ["/P"], "TForm3"),
            ("movie.scr", ["C:\\movies\\file.swf"], "TForm2"),
            ("movie.scr", ["foo", "/S"], "TForm2"),
            ("runexe", [], "TForm1"),
            ("movie.dat", [], None),
        ]
        for program, args, expected in cases:
            with self.subTest(program=program, args=args):
                self.assert_opens(program, args, expected)


if __name__ == "__main__":
    unittest.main()
