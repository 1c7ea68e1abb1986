"""Text in the real program: static text and an embedded-font field drawn
from the movie's glyphs, a device-font input field drawn from the system's
fonts, and text typed with real key presses reaching the field's variable."""
import struct
import time
import unittest

from scenario import PackedMovieCase, assemble


def hex_bytes(data):
    return " ".join(f"{b:02X}" for b in data)


def square_glyph(size):
    """A glyph outline: a square from (0, -size) to (size, 0), fill 1."""
    bits = []

    def ub(n, v):
        bits.extend((v >> i) & 1 for i in range(n - 1, -1, -1))

    def sb(n, v):
        ub(n, v & ((1 << n) - 1))

    ub(4, 1), ub(4, 0)
    ub(1, 0), ub(5, 0x03), ub(5, 14), sb(14, 0), sb(14, -size), ub(1, 1)
    for dx, dy in ((size, 0), (0, size), (-size, 0), (0, -size)):
        ub(1, 1), ub(1, 1), ub(4, 12), ub(1, 1), sb(14, dx), sb(14, dy)
    ub(1, 0), ub(5, 0)
    bits.extend([0] * (-len(bits) % 8))
    return bytes(int("".join(map(str, bits[i:i + 8])), 2) for i in range(0, len(bits), 8))


def define_font2(font_id, name, chars, size=1000, advance=1100):
    """DefineFont2 with square glyphs for `chars` (none: a device font)."""
    glyph = square_glyph(size)
    body = struct.pack("<HBBB", font_id, 0x80 | 0x04, 0, len(name)) + name.encode() + struct.pack("<H", len(chars))
    table = 2 * (len(chars) + 1)
    body += b"".join(struct.pack("<H", table + i * len(glyph)) for i in range(len(chars) + 1))
    body += glyph * len(chars)
    body += b"".join(struct.pack("<H", ord(c)) for c in chars)
    body += struct.pack("<HHh", 1000, 200, 0) + struct.pack("<H", advance) * len(chars)
    body += b"\x00" * len(chars) + struct.pack("<H", 0)  # empty glyph bounds, no kerning
    return body


def rect(xmax, ymax):
    """A RECT from (0, 0) to (xmax, ymax) twips in 16-bit fields."""
    bits = "10000" + format(0, "016b") + format(xmax, "016b") + format(0, "016b") + format(ymax, "016b")
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


def edit_text(char_id, width, height, font_id, height_twips, rgba, variable, text=None, embedded=False,
              border=False):
    flags1 = 0x01 | 0x04 | (0x80 | 0x08 if text is not None else 0)
    flags2 = (0x01 | 0x10 if embedded else 0) | (0x08 if border else 0)
    body = struct.pack("<H", char_id) + rect(width * 20, height * 20) + bytes([flags1, flags2])
    body += struct.pack("<HH", font_id, height_twips) + bytes(rgba)
    body += variable.encode() + b"\x00"
    if text is not None:
        body += text.encode() + b"\x00"
    return body


def static_text(char_id, font_id, x, y, height, color, glyphs, advance):
    """DefineText: one record of glyph indices in `color`, 8-bit index and advance fields."""
    body = struct.pack("<H", char_id) + rect(0, 0) + b"\x00" + bytes([8, 16])
    body += bytes([0x80 | 0x08 | 0x04 | 0x02 | 0x01]) + struct.pack("<H", font_id) + bytes(color)
    body += struct.pack("<hhH", x, y, height) + bytes([len(glyphs)])
    for g in glyphs:
        body += bytes([g]) + struct.pack(">h", advance)
    return body + b"\x00"


def text_movie(session, path):
    """Static text (red squares at 20..99 x 21..60 px), an embedded-font
    field with blue squares at (20, 120), a bordered device-font input field
    at (20, 200) bound to `typed`; every key release traces `typed`."""
    tags = [
        (48, define_font2(1, "Squares", "AB")),
        (48, define_font2(5, "_sans", "")),
        (11, static_text(2, 1, 400, 1200, 800, (255, 0, 0), [0, 1], 900)),
        (37, edit_text(3, 200, 50, 1, 800, (0, 0, 255, 255), "", text="AB", embedded=True)),
        (37, edit_text(4, 300, 40, 5, 480, (0, 0, 0, 255), "typed", border=True)),
    ]
    source = "version 8\nsize 400x300\nrate 30\nbackground #FFFFFF\n"
    source += "".join(f"tag {code} long {hex_bytes(body)}\n" for code, body in tags)
    source += """sprite 6 {
  showframe
}
place 1 char=2
place 2 char=3 x=20 y=120
place 3 char=4 x=20 y=200
place 4 char=6 {
  onclip keyup {
    push "_root.typed"
    getvariable
    trace
  }
}
actions {
  trace "ready"
  stop
}
showframe
"""
    return assemble(session, path, source)


class TextOnScreen(PackedMovieCase):
    def test_text_is_drawn_and_typing_reaches_the_variable(self):
        s = self.s
        form, log = self.launch("text", {1: "BT1", 29: "NO"}, movie_path=lambda d: text_movie(s, d / "m.swf"))
        log.wait_for(lambda l: "ready" in l.traces(), what="the first frame")
        ox, oy = s.window(form["hwnd"])["client_origin"]

        # Focus the input field with a click, then type with real key presses.
        s.mouse_click(ox + 100, oy + 220)
        s.type_text(form, "Hello")
        log.wait_for(lambda l: "Hello" in l.traces(), what="the typed text in the variable")
        s.keys(form, "BackSpace", "BackSpace", "p")
        log.wait_for(lambda l: "Help" in l.traces(), what="the edited text in the variable")
        time.sleep(0.5)

        shot = s.screenshot("text.png")
        px = lambda x, y: s.pixel(shot, ox + x, oy + y)
        self.assertEqual(px(40, 40), (255, 0, 0))      # static text, first glyph
        self.assertEqual(px(85, 40), (255, 0, 0))      # second glyph, one advance on
        self.assertEqual(px(62, 40), (255, 255, 255))  # between them
        self.assertEqual(px(40, 140), (0, 0, 255))     # embedded-font field
        self.assertEqual(px(20, 220), (0, 0, 0))       # the input field's border
        # The typed word in the device font: dark pixels inside the field, only
        # where the text runs.
        dark = [x for x in range(22, 318) for y in range(203, 238) if sum(px(x, y)) < 300]
        self.assertTrue(dark, "no device text drawn")
        self.assertLess(max(dark), 120, "text drawn past the typed word")


if __name__ == "__main__":
    unittest.main()
