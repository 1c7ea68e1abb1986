"""The screen saver's own windows: the About dialog (/c, or an SCR started
without arguments) and the preview inside a host window (/p HANDLE)."""
import shutil
import struct
import time
import unittest

from harness import Session, WS_CAPTION, WS_EX_TOOLWINDOW
from scenario import TraceLog, assemble, pack

# The packed About picture: one colour no other window here shows.
ORANGE = (255, 128, 0)
# The runtime's own About picture (cmake/make_about_picture.py): violet with a
# darker band along the bottom.
VIOLET = (150, 60, 200)
DARK = (60, 20, 90)
ABOUT_TEXT = ["First packed line", "Second packed line", "Third packed line"]
STORED_TEXT = ["velmora movie runtime", "Plays one movie as a program", "or as a screen saver."]


def solid_bmp(path, width, height, rgb):
    row = bytes((rgb[2], rgb[1], rgb[0])) * width
    row += bytes(-len(row) % 4)
    body = row * height
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    path.write_bytes(struct.pack("<2sIHHI", b"BM", 14 + 40 + len(body), 0, 0, 54) + info + body)
    return path


def traced_movie(session, path, text):
    """A movie that traces `text`, then asks its host to quit."""
    return assemble(session, path, f"""version 6
size 200x150
rate 12
background #102030
actions {{
  trace "{text}"
  fscommand "quit"
  stop
}}
showframe
""")


class ScreenSaver(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        s = cls.s = Session.get()
        d = cls.dir = s.work_dir("screensaver")
        main = traced_movie(s, d / "main.swf", "main movie")
        about = traced_movie(s, d / "about.swf", "preview movie")
        bmp = solid_bmp(d / "about.bmp", 300, 210, ORANGE)
        txt = d / "about.txt"
        txt.write_bytes("\r\n".join(ABOUT_TEXT).encode("latin-1") + b"\r\n")
        pack(s, d / "plain.scr", movie=main)
        pack(s, d / "own.scr", movie=main, resources={"ABOUT_BMP": bmp, "ABOUT_TXT": txt, "ABOUT_SWF": about})
        # Text without a picture: the text is not taken either.
        pack(s, d / "textonly.scr", movie=main, resources={"ABOUT_TXT": txt})
        shutil.copy(d / "plain.scr", d / "plain98.scr")
        s.set_app_version("plain98.scr", "win98")

    @classmethod
    def tearDownClass(cls):
        cls.s.set_app_version("plain98.scr", None)

    def setUp(self):
        self.s.clear_temp("rf*")

    def start(self, program, *args, env=None):
        proc = self.s.start(self.dir / program, *args, cwd=self.dir, env=env)
        self.addCleanup(lambda: proc.alive() and proc.kill())
        return proc

    def assert_no_temp_copies(self):
        left = sorted(p.name for p in self.s.temp_dir().glob("rf*"))
        self.assertEqual(left, [], "temporary copies left in %TEMP%")

    # ------------------------------------------------------------ About

    def open_about(self, program, *args):
        s = self.s
        proc = self.start(program, *args)
        form = s.wait_window(cls="TForm2", timeout=20)
        self.assertEqual(form["title"], "About")
        self.assertEqual(tuple(form["client"]), (315, 290))
        self.assertTrue(form["style"] & WS_CAPTION)
        # An ordinary top-level dialog in the middle of the screen, even when
        # Windows names a window after /c:
        self.assertIsNone(form["parent"])
        screen = s.screen()
        left, top, right, bottom = form["rect"]
        self.assertLessEqual(abs((left + right) - screen["w"]), 2)
        self.assertLessEqual(abs((top + bottom) - screen["h"]), 2)
        # No taskbar button: the application window became a tool window.
        app = s.windows(cls="TApplication", exe=program, all=True)
        self.assertEqual(len(app), 1)
        self.assertTrue(app[0]["exstyle"] & WS_EX_TOOLWINDOW)
        return proc, form

    def picture_pixels(self, form, name):
        """Pixels of the picture control (inside the panel's border at 8,10) at
        two points of the 300 x 210 picture: upper left and the bottom band."""
        s = self.s
        time.sleep(0.5)
        shot = s.screenshot(name)
        ox, oy = form["client_origin"]
        return s.pixel(shot, ox + 9 + 20, oy + 11 + 20), s.pixel(shot, ox + 9 + 20, oy + 11 + 200)

    def test_about_with_packed_picture_and_text(self):
        s = self.s
        proc, form = self.open_about("own.scr", "/c:2034")
        dialog = s.dialog(form["hwnd"])
        self.assertIn("\r\n".join(ABOUT_TEXT), dialog["texts"])
        self.assertEqual(dialog["buttons"], ["Close"])
        self.assertEqual(self.picture_pixels(form, "about_packed.png"), (ORANGE, ORANGE))
        self.assert_no_temp_copies()
        s.click(form["hwnd"], "Close")
        self.assertEqual(proc.wait(10), 0)

    def test_about_keeps_stored_picture_and_text(self):
        s = self.s
        for program in ("plain.scr", "textonly.scr"):
            with self.subTest(program=program):
                proc, form = self.open_about(program)  # an SCR without arguments
                self.assertIn("\r\n".join(STORED_TEXT), s.dialog(form["hwnd"])["texts"])
                self.assertEqual(self.picture_pixels(form, f"about_{program}.png"), (VIOLET, DARK))
                self.assert_no_temp_copies()
                s.close_window(form["hwnd"])  # the title bar's close button
                self.assertEqual(proc.wait(10), 0)
                s.wait_gone(cls="TForm2")

    # ------------------------------------------------------------ preview

    def start_host(self, width=None, height=None):
        s = self.s
        args = [str(width), str(height)] if width else []
        host = s.start(s.win_build("tests/preview_host.exe"), *args)
        self.addCleanup(lambda: host.alive() and host.kill())
        deadline = time.time() + 20
        while time.time() < deadline and not host.stdout().strip():
            time.sleep(0.1)
        handle = int(host.stdout().split()[0])
        return host, handle

    def test_preview_plays_inside_the_host_window(self):
        s = self.s
        cases = [
            # program, host client size, expected trace, expected player size
            ("own.scr", None, "preview movie", (152, 112)),
            ("plain.scr", (203, 147), "main movie", (203, 147)),
            ("plain98.scr", (203, 147), "main movie", (152, 112)),
        ]
        for program, size, trace, player_size in cases:
            with self.subTest(program=program, size=size):
                host, handle = self.start_host(*(size or ()))
                log = TraceLog(s, self.dir / f"{program}.trace.log")
                proc = self.start(program, "/p", str(handle), env={"VELMORA_TRACE": log.windows_path})
                log.wait_for(lambda l: trace in l.traces(), what=trace)
                self.assertNotIn("main movie" if trace != "main movie" else "preview movie", log.traces())

                host_window = s.window(handle)
                players = [c for c in s.children(handle) if c["class"] == "TShockwaveFlash"]
                self.assertEqual(len(players), 1, s.children(handle))
                left, top, right, bottom = players[0]["rect"]
                ox, oy = host_window["client_origin"]
                self.assertEqual((left - ox, top - oy), (0, 0))
                self.assertEqual((right - left, bottom - top), player_size)
                form = s.wait_window(cls="TForm3", exe=program)
                left, top, right, bottom = form["rect"]
                self.assertEqual((right - left, bottom - top), (0, 0))
                app = s.windows(cls="TApplication", exe=program, all=True)
                self.assertTrue(app[0]["exstyle"] & WS_EX_TOOLWINDOW)
                self.assert_no_temp_copies()
                # The movie's "quit" reached no handler: the preview runs on.
                time.sleep(0.5)
                self.assertTrue(proc.alive())

                # The control panel discards its preview: the program ends.
                s.close_window(handle)
                self.assertEqual(host.wait(10), 0)
                self.assertEqual(proc.wait(10), 0)
                s.wait_gone(cls="TForm3", all=True)

    def test_preview_without_a_handle_reports_it(self):
        s = self.s
        proc = self.start("plain.scr", "/p")
        box = s.wait_window(title="plain", cls="#32770", timeout=20)
        self.assertIn("'' is not a valid integer value", s.dialog(box["hwnd"])["texts"])
        # The preview stays empty; closing it ends the program.
        s.close_window(s.wait_window(cls="TForm3")["hwnd"])
        self.assertEqual(proc.wait(10), 0)


if __name__ == "__main__":
    unittest.main()
