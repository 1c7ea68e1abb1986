"""Input and shutdown in the real program: the Escape key and the closing
rules, the exit command, dragging the window, the borderless window's
start-up click, the screen-saver exits and the minimised start."""
import shutil
import time
import unittest

from scenario import PackedMovieCase, key_movie, pack, record, TraceLog

MOUSE_CLIP = """  onclip mousedown {
    trace "mouse down"
  }
  onclip mouseup {
    trace "mouse up"
  }"""


def place_pointer(s, exe, movie, x, y):
    """Puts the pointer at (x, y) so that Wine knows it: Wine learns where
    the pointer is only from moves over its own windows, so the move is made
    over a program whose window stands where the scenario's will stand (a
    400 x 300 movie, centred)."""
    rec = exe.with_suffix(".txt")
    rec.write_bytes(record({1: "BT1", 4: "FLA", 29: "NO"}))
    pack(s, exe, movie=movie, settings=rec)
    warm = s.start(exe, cwd=exe.parent)
    form = s.wait_window(cls="TForm1", timeout=20)
    s.xdotool("mousemove", "--sync", x + 3, y + 3)
    time.sleep(0.2)
    s.xdotool("mousemove", "--sync", x, y)
    time.sleep(0.2)
    s.close_window(form["hwnd"])
    warm.wait(15)
    s.wait_gone(cls="TForm1", timeout=10)


class InputAndClosing(PackedMovieCase):
    def start(self, name, changes, first_frame="", keys=None, clip_events=""):
        form, log = self.launch(name, changes, movie_path=lambda d: key_movie(
            self.s, d / "m.swf", first_frame, keys or {}, clip_events))
        log.wait_for(lambda l: "ready" in l.traces(), what="the first frame")
        return form, log

    def assertStillRunning(self, seconds=1.0):
        time.sleep(seconds)
        self.assertTrue(self.proc.alive(), "the program ended")
        self.assertEqual(len(self.s.windows(cls="TForm1")), 1)

    def test_escape_and_the_closing_rules(self):
        s = self.s
        keys = {"escape": '    trace "escape seen"', "q": '    fscommand "velmora.exit", ""'}
        for rule in ("ESC", "NOKE", "AF4"):
            with self.subTest(rule=rule):
                form, log = self.start("closing", {1: "BT1", 14: rule, 29: "NO"}, keys=keys)
                s.keys(form, "Escape")
                if rule == "ESC":
                    self.assertEqual(self.proc.wait(15), 0)
                    self.assertNotIn("escape seen", log.traces())  # the movie never gets the key
                    continue
                self.assertStillRunning()
                self.assertNotIn("escape seen", log.traces())
                if rule == "NOKE":
                    # The refused Escape left no trace: the close button closes.
                    s.close_window(form["hwnd"])
                    self.assertEqual(self.proc.wait(15), 0)
                    continue
                s.close_window(form["hwnd"])
                self.assertStillRunning()
                self.assertEqual(s.send(form["hwnd"], 0x11), 0)  # WM_QUERYENDSESSION  # a log-off is refused too
                self.assertStillRunning(0.3)
                s.keys(form, "q")  # only the movie's exit closes
                self.assertEqual(self.proc.wait(15), 0)

    def test_fade_out_only_on_an_allowed_close(self):
        s = self.s
        fade = {1: "BT1", 15: "TR1", 16: "125", 19: "FO1", 20: "10", 29: "NO"}
        # Refused: the window keeps its opacity.
        form, log = self.start("fade_refused", {**fade, 14: "AF4"})
        time.sleep(0.5)
        self.assertEqual(s.window(form["hwnd"])["layered"]["alpha"], 125)
        s.close_window(form["hwnd"])
        self.assertStillRunning()
        self.assertEqual(s.window(form["hwnd"])["layered"]["alpha"], 125)
        self.tearDown()
        # Allowed: the fade runs to its last step above 1 (5 for 125 by 10),
        # then the program ends normally.
        form, log = self.start("fade_allowed", {**fade, 14: "ESC"})
        time.sleep(0.5)
        s.close_window(form["hwnd"])
        self.assertEqual(self.proc.wait(15), 0)

    def test_button_drags_move_the_window_by_the_cursors_distance(self):
        s = self.s
        for button, changes in ((1, {12: "LC1", 13: "RC2"}), (3, {12: "LC2", 13: "RC1"})):
            with self.subTest(button=button):
                form, log = self.start("drag", {1: "BT1", 29: "NO", **changes}, clip_events=MOUSE_CLIP)
                before = s.window(form["hwnd"])["rect"]
                traces = len(log.traces())
                x, y = self.client_point(form, 200, 150)
                s.xdotool("mousemove", "--sync", x, y)
                time.sleep(0.2)
                s.xdotool("mousedown", button)
                time.sleep(0.2)
                for dx, dy in ((30, 10), (60, 25), (100, 40)):
                    s.xdotool("mousemove", "--sync", x + dx, y + dy)
                    time.sleep(0.2)
                s.xdotool("mouseup", button)
                time.sleep(0.5)
                after = s.window(form["hwnd"])["rect"]
                self.assertEqual([a - b for a, b in zip(after, before)], [100, 40, 100, 40])
                self.assertEqual(log.traces()[traces:], [], "the movie saw the drag")
                self.tearDown()

    def test_tray_exit_follows_the_closing_rule(self):
        s = self.s
        for rule, closes in (("AF4", False), ("ESC", True)):
            with self.subTest(rule=rule):
                form, log = self.start("tray_exit", {1: "BT1", 14: rule, 27: "SIT1", 29: "NO"})
                tray = s.wait_window(cls="__winex11_standalone_tray", timeout=10)
                icon = [c for c in s.children(tray["hwnd"]) if c["class"] == "__winex11_tray_icon"][0]
                left, top, right, bottom = icon["rect"]
                s.mouse_click((left + right) // 2, (top + bottom) // 2, button=3)
                menu = s.wait_window(cls="#32768", timeout=10)
                mleft, mtop, mright, _ = menu["rect"]
                s.mouse_click(mleft + 20, mtop + 10)  # the menu's only item: "Exit " + title
                s.wait_gone(cls="#32768", timeout=5)
                if closes:
                    self.assertEqual(self.proc.wait(15), 0)
                    # The icon leaves the notification area with the program.
                    time.sleep(0.5)
                    left_icons = [c for t in s.windows(cls="__winex11_standalone_tray")
                                  for c in s.children(t["hwnd"]) if c["class"] == "__winex11_tray_icon"]
                    self.assertEqual(left_icons, [])
                else:
                    self.assertStillRunning()
                self.tearDown()

    def client_point(self, form, x, y):
        w = self.s.window(form["hwnd"])
        ox, oy = w["client_origin"]
        return ox + x, oy + y

    def test_borderless_window_puts_the_pointer_back_after_its_click(self):
        s = self.s
        d = s.work_dir("corner_warm")
        place_pointer(s, d / "warm.exe", key_movie(s, d / "m.swf", "", {}), 700, 600)
        form, log = self.start("corner", {1: "BT6", 13: "RC2", 29: "NO"})
        time.sleep(1.0)
        where = s.xdotool("getmouselocation", "--shell")
        self.assertIn("X=700", where)
        self.assertIn("Y=600", where)

    def test_minimised_start_comes_on_screen_at_the_first_switch(self):
        s = self.s
        form, log = self.start("minstart", {1: "BT1", 4: "MIN", 29: "NO"})
        left = s.window(form["hwnd"])["rect"][0]
        self.assertLess(left, -1000)
        time.sleep(0.5)  # past the 100 ms of the start-up timer
        other = s.start("notepad")
        note = s.wait_window(cls="Notepad", timeout=20)
        s.foreground(note["hwnd"])
        time.sleep(0.3)
        s.foreground(form["hwnd"])
        time.sleep(0.5)
        self.assertEqual(s.window(form["hwnd"])["rect"][0], left + 3000)
        s.foreground(note["hwnd"])
        time.sleep(0.3)
        s.foreground(form["hwnd"])
        time.sleep(0.5)
        self.assertEqual(s.window(form["hwnd"])["rect"][0], left + 3000)  # once only
        other.kill()


class ScreenSaverExits(PackedMovieCase):
    """The movie asks for the exits; a typed character or a mouse move of more
    than 5 pixels ends a running screen saver, without the close query."""

    def run_saver(self, name, command, ext=".scr", args=("/S",)):
        s = self.s
        d = self.dir = s.work_dir(name)
        rec = d / "settings.txt"
        rec.write_bytes(record({1: "BT1", 4: "FLA", 14: "AF4", 29: "NO"}))  # closes refused: exits skip the query
        movie = key_movie(s, d / "m.swf", f'  fscommand "{command}", ""', {})
        exe = pack(s, d / f"{name}{ext}", movie=movie, settings=rec)
        log = TraceLog(s, d / "trace.log")
        place_pointer(s, d / "warm.exe", movie, 500, 400)
        self.proc = s.start(exe, *args, cwd=d, env={"VELMORA_TRACE": log.windows_path})
        form = s.wait_window(cls="TForm1", timeout=20)
        log.wait_for(lambda l: "ready" in l.traces(), what="the first frame")
        time.sleep(0.3)
        return form

    def test_key_press_exit(self):
        s = self.s
        form = self.run_saver("saver_keys", "velmora.keypressexits")
        s.keys(form, "Left", "F5", "shift")
        time.sleep(0.8)
        self.assertTrue(self.proc.alive(), "a key that types nothing ended it")
        s.keys(form, "a")
        self.assertEqual(self.proc.wait(10), 0)

    def test_mouse_move_exit(self):
        s = self.s
        self.run_saver("saver_mouse", "velmora.mousemoveexits")
        s.xdotool("mousemove", "--sync", 505, 405)
        time.sleep(0.8)
        self.assertTrue(self.proc.alive(), "5 pixels ended it")
        s.xdotool("mousemove", "--sync", 506, 405)
        self.assertEqual(self.proc.wait(10), 0)

    def test_exits_do_nothing_in_player_mode(self):
        s = self.s
        form = self.run_saver("player_keys", "velmora.keypressexits", ext=".exe", args=())
        s.keys(form, "a")
        s.xdotool("mousemove", "--sync", 600, 500)
        time.sleep(0.8)
        self.assertTrue(self.proc.alive())


if __name__ == "__main__":
    unittest.main()
