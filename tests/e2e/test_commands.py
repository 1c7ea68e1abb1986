"""The movie's commands in the real program: dispatch, the error dialog with
Abort and Ignore, and the window commands."""
import struct
import time
import unittest

from scenario import PackedMovieCase, command, key_movie

WS_CAPTION = 0x00C00000


def write_bmp(path, width, height, colour_at):
    """A 24-bit Windows bitmap; colour_at(x, y) gives (r, g, b)."""
    row = (width * 3 + 3) // 4 * 4
    pixels = bytearray()
    for y in reversed(range(height)):
        line = bytearray()
        for x in range(width):
            r, g, b = colour_at(x, y)
            line += bytes((b, g, r))
        pixels += line + bytes(row - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    path.write_bytes(header + info + pixels)


ERROR_TAIL = "\r\rPress IGNORE to continue, or ABORT to end program."


class Commands(PackedMovieCase):
    def start(self, name, first_frame="", keys=None, changes=None):
        form, log = self.launch(name, changes or {1: "BT1", 4: "FLA", 29: "NO"},
                                movie_path=lambda d: key_movie(self.s, d / "m.swf", first_frame, keys or {}))
        return form, log

    def step(self, form, log, key):
        """Types the key and waits for its step to finish."""
        self.s.keys(form, key)
        log.wait_for(lambda l: f"step {key}" in l.traces(), what=f"step {key}")
        time.sleep(0.2)
        return self.s.window(form["hwnd"])

    def error_box(self):
        box = self.s.wait_window(cls="TMessageForm", timeout=15)
        return box, self.s.dialog(box["hwnd"])

    def test_error_dialog_ignore_then_abort(self):
        s = self.s
        first = "\n".join([
            command(" velmora.exit", "", "  "),  # blanks around a name match nothing
            command("velmora.close", "x", "  "),  # outside the table: ignored silently
            command("VELMORA.SaveToFile", '"f.txt",missing', "  "),
            '  trace "after the failed command"',
        ])
        form, log = self.start("cmd_error", first, {"a": command("velmora.size", '"9z"')})
        box, dlg = self.error_box()
        self.assertEqual(dlg["title"], "Error")
        self.assertEqual(dlg["texts"], [
            "Velmora Error Handler\r\rFSCommand: VELMORA.SaveToFile\rParameter(s): \"f.txt\",missing\r"
            "Frame Number: 1\rVLM error: Variable `missing` (parameter number: 2) does not exist in the "
            "movie, or is null and is required." + ERROR_TAIL])
        self.assertEqual(dlg["buttons"], ["Abort", "Ignore"])
        self.assertFalse((self.dir / "f.txt").exists())
        s.click(box["hwnd"], "Ignore")
        # Ignore: the movie goes on where the command left it.
        log.wait_for(lambda l: "after the failed command" in l.traces(), what="the script after the command")
        self.assertEqual(len(s.windows(cls="TForm1")), 1)
        self.assertEqual(s.windows(cls="TMessageForm"), [])

        s.keys(form, "a")
        box, dlg = self.error_box()
        self.assertIn("VLM error: VLM has encountered the following error: '9z' is not a valid integer value",
                      dlg["texts"][0])
        s.click(box["hwnd"], "Abort")
        # Abort ends the program at once.
        self.assertEqual(self.proc.wait(15), 0)
        self.assertEqual(s.windows(cls="TForm1"), [])

    def test_window_commands(self):
        s = self.s
        keys = {
            "1": command("VELMORA.Size", '"500"'),
            "2": command("velmora.position", '"30","40"'),
            "3": command("velmora.shake", '"3"'),
            "4": command("velmora.maximize", ""),
            "5": command("velmora.restore", ""),
            "6": command("velmora.exit", '"ask","Really quit?"'),
            "7": command("velmora.minimize", ""),
        }
        form, log = self.start("cmd_window", keys=keys)
        log.wait_for(lambda l: "ready" in l.traces(), what="the first frame")

        w = self.step(form, log, "1")
        left, top, right, bottom = w["rect"]
        self.assertEqual((right - left, bottom - top), (500, 500))  # item 2 falls back to item 1
        w = self.step(form, log, "2")
        self.assertEqual(w["rect"][:2], [30, 40])
        started = time.time()
        w = self.step(form, log, "3")
        self.assertGreaterEqual(time.time() - started, 0.06)
        self.assertEqual(w["rect"][:2], [30, 40])  # shaken and put back
        w = self.step(form, log, "4")
        self.assertTrue(w["zoomed"])
        w = self.step(form, log, "5")
        self.assertFalse(w["zoomed"])
        self.assertEqual(w["rect"][:2], [30, 40])

        # The question of velmora.exit: Cancel keeps the program.
        s.keys(form, "6")
        box = s.wait_window(cls="TMessageForm", timeout=15)
        dlg = s.dialog(box["hwnd"])
        self.assertEqual((dlg["title"], dlg["texts"], dlg["buttons"]),
                         ("Information", ["Really quit?"], ["OK", "Cancel"]))
        s.click(box["hwnd"], "Cancel")
        log.wait_for(lambda l: "step 6" in l.traces(), what="step 6")
        self.assertTrue(self.proc.alive())

        w = self.step(form, log, "7")
        app = s.wait_window(cls="TApplication", timeout=5)
        self.assertTrue(app["iconic"])
        s.post(app["hwnd"], "WM_SYSCOMMAND", 0xF120)  # SC_RESTORE, as a click on the taskbar button
        time.sleep(0.5)
        self.assertFalse(s.window(app["hwnd"])["iconic"])

        # Back from the taskbar, the movie has the keyboard again.
        s.keys(form, "6")
        box = s.wait_window(cls="TMessageForm", timeout=15)
        s.click(box["hwnd"], "OK")
        self.assertEqual(self.proc.wait(15), 0)

    def test_window_shape(self):
        s = self.s
        keys = {
            "a": command("velmora.maskadd", '"150","100","dot.bmp"'),
            "m": command("velmora.maskon", '"mask.bmp"'),
            "o": command("velmora.maskoff", ""),
            "x": command("velmora.maskon", '"missing.bmp"'),
            "y": command("velmora.maskon", '"text.bmp"'),
        }
        form, log = self.start("cmd_shape", keys=keys)
        # White around a black block: the key colour is the top-left pixel's.
        write_bmp(self.dir / "mask.bmp", 200, 150,
                  lambda x, y: (0, 0, 0) if 20 <= x < 120 and 30 <= y < 90 else (255, 255, 255))
        write_bmp(self.dir / "dot.bmp", 40, 40, lambda x, y: (0, 0, 0) if x or y else (255, 255, 255))
        (self.dir / "text.bmp").write_text("not a picture")
        log.wait_for(lambda l: "ready" in l.traces(), what="the first frame")

        w = self.step(form, log, "a")  # before any mask: nothing changes on screen
        self.assertEqual(w["region"], None)
        self.assertTrue(w["style"] & WS_CAPTION)
        w = self.step(form, log, "m")
        self.assertEqual(w["region"]["box"], [20, 30, 120, 90])
        self.assertFalse(w["style"] & WS_CAPTION)
        w = self.step(form, log, "a")  # painted onto the mask and applied at once
        self.assertEqual(w["region"]["box"], [20, 30, 190, 140])
        w = self.step(form, log, "o")
        self.assertEqual(w["region"], None)
        self.assertTrue(w["style"] & WS_CAPTION)

        for key, message in (("x", "Cannot open file missing.bmp"), ("y", "Bitmap image is not valid")):
            s.keys(form, key)
            box, dlg = self.error_box()
            self.assertIn("VLM has encountered the following error: " + message, dlg["texts"][0])
            s.click(box["hwnd"], "Ignore")
            log.wait_for(lambda l: f"step {key}" in l.traces(), what=f"step {key}")
        self.assertEqual(s.window(form["hwnd"])["region"], None)

    def test_background_movie_resizing_does_not_take_the_activation(self):
        s = self.s
        source = """version 8
size 400x300
rate 30
background #FFFFFF
actions {
  set "n", 0
}
showframe
actions {
  push "n"
  get "n"
  increment
  setvariable
  get "n"
  push 45
  equals2
  not
  if later
  fscommand "velmora.size", "\\"500\\""
  fscommand "velmora.restore", ""
  trace "resized"
later:
}
showframe
actions {
  push 2
  gotoframe2 play
}
showframe
"""
        from scenario import assemble
        form, log = self.launch("cmd_background", {1: "BT1", 4: "FLA", 29: "NO"},
                                movie_path=lambda d: assemble(s, d / "m.swf", source))
        other = s.start("notepad")
        try:
            note = s.wait_window(cls="Notepad", timeout=20)
            s.foreground(note["hwnd"])
            log.wait_for(lambda l: "resized" in l.traces(), timeout=20, what="the movie's resize")
            time.sleep(0.5)
            w = s.window(form["hwnd"])
            self.assertEqual(w["rect"][2] - w["rect"][0], 500)
            # The movie's window changed in the background and stayed there.
            self.assertEqual(s.foreground()["hwnd"], note["hwnd"])
        finally:
            other.kill()

    def test_result_reaches_the_next_frame_and_dialogs_keep_the_movie_playing(self):
        s = self.s
        source = """version 8
size 400x300
rate 30
background #FFFFFF
shape 1 {
  fill #00C000
  rect 0 0 100 60
}
button 2 {
  state up,over,down,hit char=1 depth=1
  on key "p" {
    set "armed", 1
    fscommand "velmora.prompt", "\\"first\\""
  }
}
place 1 char=2 x=10 y=10
actions {
  set "v", "old"
  set "armed", 0
  set "count", 0
  fscommand "velmora.loadfromfile", "\\"f.txt\\",v"
  push "same frame: "
  get "v"
  add2
  trace
}
showframe
actions {
  push "next frame: "
  get "v"
  add2
  trace
}
showframe
actions {
  get "armed"
  not
  if idle
  push "count"
  get "count"
  increment
  setvariable
  get "count"
  push 15
  equals2
  not
  if idle
  fscommand "velmora.prompt", "\\"second\\""
  trace "sent second"
idle:
}
showframe
actions {
  push 3
  gotoframe2 play
}
showframe
"""
        from scenario import assemble

        def make(d):
            (d / "f.txt").write_bytes(b"loaded text")
            return assemble(s, d / "m.swf", source)
        form, log = self.launch("cmd_timing", {1: "BT1", 4: "FLA", 29: "NO"}, movie_path=make)
        log.wait_for(lambda l: any(t.startswith("next frame") for t in l.traces()), what="the second frame")
        traces = log.traces()
        # The command runs once its frame's actions are done: the next frame sees the result.
        self.assertIn("same frame: old", traces)
        self.assertIn("next frame: loaded text", traces)

        # A dialog open: the movie plays on and its next command opens its
        # own dialog inside the first.
        s.keys(form, "p")
        first = s.wait_window(cls="#32770", timeout=15)
        self.assertIn("first", s.dialog(first["hwnd"])["texts"])
        log.wait_for(lambda l: "sent second" in l.traces(), what="the command sent under the dialog")
        boxes = []
        deadline = time.time() + 15
        while len(boxes) < 2 and time.time() < deadline:
            boxes = s.windows(cls="#32770")
            time.sleep(0.2)
        texts = sorted(t for b in boxes for t in s.dialog(b["hwnd"])["texts"])
        self.assertEqual(texts, ["first", "second"])
        second = [b for b in boxes if b["hwnd"] != first["hwnd"]][0]
        s.click(second["hwnd"], "OK")
        s.click(first["hwnd"], "OK")
        s.wait_gone(cls="#32770", timeout=10)
        self.assertTrue(self.proc.alive())


if __name__ == "__main__":
    unittest.main()
