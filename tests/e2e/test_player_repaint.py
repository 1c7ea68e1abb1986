"""The built-in player repaints only what a frame changed: a square that
slides across the stage leaves nothing behind, over the movie's background
and, in transparent mode, over what the window paints behind the player."""
import time

from scenario import PackedMovieCase


class PlayerRepaint(PackedMovieCase):
    def slide(self, name, changes):
        """Screenshot pixels of the client area once the slide has ended."""
        form, log = self.launch(name, changes, movie_name="moving")
        log.wait_for(lambda l: ("velmora.test", "moved") in l.fscommands(), what="the end of the slide")
        time.sleep(0.5)
        form = self.s.window(form["hwnd"])
        png = self.s.screenshot(f"{name}.png")
        ox, oy = form["client_origin"]
        return lambda x, y: self.s.pixel(png, ox + x, oy + y)

    def assertColour(self, got, expected, what):
        self.assertTrue(all(abs(a - b) <= 8 for a, b in zip(got, expected)), f"{what}: {got} != {expected}")

    def test_sliding_square_over_the_background(self):
        # Borderless: client area = the 400 x 300 stage.
        pixel = self.slide("slide", {1: "BT6", 4: "FLA", 29: "NO"})
        self.assertColour(pixel(310, 210), (0, 0, 255), "the square where it stopped")
        self.assertColour(pixel(50, 210), (255, 255, 255), "where it started")
        self.assertColour(pixel(170, 210), (255, 255, 255), "where it passed")
        self.assertColour(pixel(50, 50), (255, 0, 0), "the square that stays")

    def test_sliding_square_over_the_window_in_transparent_mode(self):
        # Transparent: the yellow panel shows where the movie draws nothing
        # (the key colour is the green background colour, which the movie
        # never draws).
        pixel = self.slide("slidetbg", {0: "TBG", 1: "BT6", 4: "FLA", 24: "#FFFF00", 25: "#00FF00", 29: "NO"})
        self.assertColour(pixel(310, 210), (0, 0, 255), "the square where it stopped")
        self.assertColour(pixel(50, 210), (255, 255, 0), "where it started")
        self.assertColour(pixel(170, 210), (255, 255, 0), "where it passed")
        self.assertColour(pixel(50, 50), (255, 0, 0), "the square that stays")
