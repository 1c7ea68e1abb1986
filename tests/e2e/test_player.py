"""The built-in player in the real program: the movie's script talks to the
host, a real mouse click reaches a button, and the movie is drawn where and
how the settings say."""
import time
import unittest

from harness import Session
from scenario import PackedMovieCase, TraceLog, movie, pack, record


class Player(PackedMovieCase):
    def launch(self, name, changes):
        """The movie window once the movie's first frame has reported."""
        form, log = super().launch(name, changes)
        log.wait_for(lambda l: ("velmora.test", "1") in l.fscommands(), what="first frame's fscommand")
        time.sleep(0.3)
        return self.s.window(form["hwnd"]), log

    def shot_pixel(self, form, name, x, y):
        png = self.s.screenshot(f"{name}.png")
        ox, oy = form["client_origin"]
        return self.s.pixel(png, ox + x, oy + y)

    def assertColour(self, got, expected, what):
        self.assertTrue(all(abs(a - b) <= 8 for a, b in zip(got, expected)), f"{what}: {got} != {expected}")

    def test_script_button_and_drawing(self):
        s = self.s
        # Borderless, no popup caption games: client area = 400 x 300 stage.
        form, log = self.launch("player", {1: "BT6", 4: "FLA", 29: "NO"})
        self.assertEqual(form["client"], [400, 300])
        self.assertIn("answer is 42", log.traces())
        self.assertColour(self.shot_pixel(form, "player", 50, 50), (255, 0, 0), "red square")
        self.assertColour(self.shot_pixel(form, "player", 300, 100), (255, 255, 255), "movie background")
        self.assertColour(self.shot_pixel(form, "player", 300, 230), (0, 192, 0), "button face")

        ox, oy = form["client_origin"]
        s.xdotool("mousemove", str(ox + 300), str(oy + 230))
        time.sleep(0.2)
        s.xdotool("click", "1")
        log.wait_for(lambda l: ("velmora.test", "clicked") in l.fscommands(), what="button's fscommand")
        self.assertIn("clicked", log.traces())

        # A key typed on the real keyboard reaches the button's key handler.
        s.focus(form)
        s.xdotool("key", "a")
        log.wait_for(lambda l: "key a" in l.traces(), what="the key a")

    def test_scale_mode_and_background_colour(self):
        # 400 x 300 movie in a 600 x 300 client area.
        cases = [
            ({22: "KAR0"}, 50, (255, 255, 255)),   # show all: centred, bars in the movie's background
            ({22: "KAR0"}, 150, (255, 0, 0)),       # ... and the red square from x = 100
            ({22: "KAR1"}, 50, (255, 0, 0)),        # exact fit: stretched, red from x = 0
            ({23: "SCA1", 24: "#0000FF"}, 50, (0, 0, 255)),   # native size: the panel shows around it
            ({22: "KAR1", 25: "#00FF00"}, 400, (0, 255, 0)),  # BGColor replaces the movie's white
        ]
        for changes, x, colour in cases:
            with self.subTest(changes=changes):
                base = {1: "BT6", 4: "CUS", 5: "300", 6: "600", 29: "NO"}
                base.update(changes)
                form, _ = self.launch("scale", base)
                self.assertEqual(form["client"], [600, 300])
                self.assertColour(self.shot_pixel(form, "scale", x, 100), colour, f"pixel at {x},100")
                self.tearDown()

    def test_unplayable_movie_is_reported_and_window_still_shown(self):
        s = self.s
        d = s.work_dir("as3")
        rec = d / "settings.txt"
        rec.write_bytes(record({1: "BT1"}))
        exe = pack(s, d / "as3.exe", movie=movie(s, "as3"), settings=rec)
        log = TraceLog(s, d / "trace.log")
        s.clear_temp("rf*.swf")
        self.proc = s.start(exe, cwd=d, env={"VELMORA_TRACE": log.windows_path})
        box = s.wait_window(cls="#32770", timeout=20)
        texts = " ".join(s.dialog(box["hwnd"])["texts"])
        self.assertIn("ActionScript 3 movies are not supported", texts)
        s.click(box["hwnd"], "OK")
        s.wait_window(cls="TForm1")
        self.assertTrue(any(kind == "error" for _, kind, _ in log.entries()))
        # The variables step still ran and the movie copy is gone.
        self.assertIn("Base", [name for name, _ in log.properties()][-1:])
        self.assertEqual(list(s.temp_dir().glob("rf*.swf")), [])

    def test_menu_setting_decides_context_menu(self):
        s = self.s
        for token, expect_menu in (("SM1", True), ("SM0", False)):
            with self.subTest(menu=token):
                # Right-button dragging (the sample record's RC1) would keep the
                # press from the player: the right button stays the movie's.
                form, _ = self.launch("menu", {1: "BT6", 4: "FLA", 11: token, 13: "RC2", 29: "NO"})
                ox, oy = form["client_origin"]
                s.xdotool("mousemove", str(ox + 100), str(oy + 250))
                time.sleep(0.2)
                s.xdotool("click", "3")
                time.sleep(0.5)
                menus = s.windows(cls="#32768")
                self.assertEqual(bool(menus), expect_menu, menus)
                if menus:
                    s.xdotool("key", "Escape")
                    s.wait_gone(cls="#32768", timeout=5)
                self.tearDown()


if __name__ == "__main__":
    unittest.main()
