"""Bitmaps in the real program: a packed movie with a JPEG (made here with
ImageMagick) and a lossless bitmap shows their colours where the movie places
them."""
import subprocess
import time
import unittest
import zlib

from scenario import PackedMovieCase, assemble


def hex_bytes(data):
    return " ".join(f"{b:02X}" for b in data)


def u16(v):
    return bytes([v & 0xFF, v >> 8])


class Bitmaps(PackedMovieCase):
    def make_movie(self, d):
        jpeg_path = d / "blue.jpg"
        # 80 x 60: blue on the left half, yellow on the right.
        subprocess.run(["convert", "-size", "40x60", "xc:#0000FF", "-size", "40x60", "xc:#FFFF00", "+append",
                        "-quality", "95", str(jpeg_path)], check=True, capture_output=True, timeout=60)
        jpeg = jpeg_path.read_bytes()
        # 20 x 10 lossless, 24-bit: green with a magenta right half (pad byte first).
        rows = b"".join(b"".join(b"\x00\x00\xC0\x00" if x < 10 else b"\x00\xFF\x00\xFF" for x in range(20))
                        for _ in range(10))
        lossless = bytes([5]) + u16(20) + u16(10) + zlib.compress(rows)
        source = f"""version 8
size 400x300
rate 30
background #FFFFFF
tag 21 long {hex_bytes(u16(1) + jpeg)}
tag 20 long {hex_bytes(u16(2) + lossless)}
place 1 char=1 x=20 y=20 scale=2
place 2 char=2 x=220 y=200 scale=4
actions {{
  fscommand "velmora.test", "1"
  stop
}}
showframe
"""
        return assemble(self.s, d / "bitmaps.swf", source)

    def assertColour(self, got, expected, what):
        self.assertTrue(all(abs(a - b) <= 24 for a, b in zip(got, expected)), f"{what}: {got} != {expected}")

    def test_jpeg_and_lossless_bitmaps_show_on_screen(self):
        form, log = self.launch("bitmaps", {1: "BT6", 4: "FLA", 29: "NO"}, movie_path=self.make_movie)
        log.wait_for(lambda l: ("velmora.test", "1") in l.fscommands(), what="first frame's fscommand")
        time.sleep(0.5)
        self.assertEqual(form["client"], [400, 300])
        png = self.s.screenshot("bitmaps.png")
        ox, oy = form["client_origin"]
        cases = [
            (40, 60, (0, 0, 255), "JPEG, left half"),
            (150, 120, (255, 255, 0), "JPEG, right half"),
            (190, 60, (255, 255, 255), "past the JPEG"),
            (230, 210, (0, 192, 0), "lossless, left half"),
            (290, 230, (255, 0, 255), "lossless, right half"),
            (230, 250, (255, 255, 255), "below the lossless bitmap"),
        ]
        for x, y, colour, what in cases:
            self.assertColour(self.s.pixel(png, ox + x, oy + y), colour, what)


if __name__ == "__main__":
    unittest.main()
