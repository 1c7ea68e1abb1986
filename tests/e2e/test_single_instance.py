"""A second start of the same program brings the first forward and ends."""
import shutil
import time
import unittest

from harness import Session
from scenario import pack

WM_SYSCOMMAND = 0x0112
SC_MINIMIZE = 0xF020


class SingleInstance(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.s = Session.get()
        cls.dir = cls.s.work_dir("single_instance")
        exe = pack(cls.s, cls.dir / "solo.exe")
        shutil.copy(exe, cls.dir / "solo.scr")

    def setUp(self):
        self.procs = []

    def tearDown(self):
        for p in self.procs:
            if p.alive():
                p.kill()
        for cls in ("TForm1", "TForm2", "TForm3", "EmptyApp"):
            self.s.wait_gone(cls=cls, timeout=10)

    def start(self, program, *args):
        p = self.s.start(self.dir / program, *args, cwd=self.dir)
        self.procs.append(p)
        return p

    def test_second_start_brings_first_forward(self):
        s = self.s
        self.start("solo.exe")
        first = s.wait_window(cls="TForm1")
        # Another program takes the foreground.
        self.procs.append(s.start(s.win_build("tests/empty_app.exe")))
        other = s.wait_window(cls="EmptyApp")
        s.inspect("foreground", other["hwnd"])
        self.assertEqual(s.inspect("foreground")[0]["class"], "EmptyApp")

        second = self.start("solo.exe")
        self.assertEqual(second.wait(20), 0)
        deadline = time.time() + 5
        while time.time() < deadline and s.inspect("foreground")[0]["hwnd"] != first["hwnd"]:
            time.sleep(0.1)
        self.assertEqual(s.inspect("foreground")[0]["hwnd"], first["hwnd"])
        self.assertEqual(len(s.windows(cls="TForm1")), 1)

    def test_second_start_restores_minimised_first(self):
        s = self.s
        self.start("solo.exe")
        s.wait_window(cls="TForm1")
        # The title comes from the project (the movie's name): find it by program.
        app = s.windows(cls="TApplication", exe="solo.exe", all=True)[0]
        s.inspect("post", app["hwnd"], str(WM_SYSCOMMAND), str(SC_MINIMIZE), "0")
        deadline = time.time() + 5
        while time.time() < deadline and not s.windows(cls="TApplication", exe="solo.exe", all=True)[0]["iconic"]:
            time.sleep(0.1)
        self.assertTrue(s.windows(cls="TApplication", exe="solo.exe", all=True)[0]["iconic"])

        self.assertEqual(self.start("solo.exe").wait(20), 0)
        deadline = time.time() + 5
        while time.time() < deadline and s.windows(cls="TApplication", exe="solo.exe", all=True)[0]["iconic"]:
            time.sleep(0.1)
        self.assertFalse(s.windows(cls="TApplication", exe="solo.exe", all=True)[0]["iconic"])
        self.assertTrue(s.wait_window(cls="TForm1")["visible"])

    def test_running_preview_ends_configure_and_full_screen_starts(self):
        s = self.s
        self.start("solo.scr", "/p", "1234")
        s.wait_window(cls="TForm3")
        for args in (["/c"], ["/S"]):
            with self.subTest(args=args):
                self.assertEqual(self.start("solo.scr", *args).wait(20), 0)
                self.assertEqual(s.windows(cls="TForm2"), [])
                self.assertEqual(len(s.windows(cls="TForm1")), 0)
        self.assertEqual(len(s.windows(cls="TForm3")), 1)


if __name__ == "__main__":
    unittest.main()
