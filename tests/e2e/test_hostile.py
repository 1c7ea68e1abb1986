"""Hostile and careless movies in the real program: a script that would run
for minutes does not keep the window from closing, a script past its time
limit makes the program ask whether to stop it, and movies that nest
without end, hold more memory than the budget or declare a huge size play
on and let the program end normally."""
import time
import unittest
import zlib

from scenario import PackedMovieCase, assemble

# Action lines that double the string s to 16 MB.
GROW_TO_16_MB = """  set "s", "x"
  set "i", 0
grow:
  get "i"
  push 24
  less2
  not
  if grown
  push "s"
  get "s"
  get "s"
  add2
  setvariable
  push "i"
  get "i"
  increment
  setvariable
  jump grow
grown:
"""

# Doubles a string to 16 MB, then concatenates it with itself for ever: each
# step copies 32 MB, so the frame's action budget would take minutes.
LONG_SCRIPT = """version 6
size 200x150
rate 12
actions {
""" + GROW_TO_16_MB + """  trace "looping"
loop:
  push "t"
  get "s"
  get "s"
  add2
  setvariable
  jump loop
}
showframe
"""

# An endless loop in a movie whose ScriptLimits tag allows 2 seconds; the
# second frame traces.
SLOW_SCRIPT = """version 6
size 200x150
rate 12
tag 65 00 01 02 00
actions {
  trace "looping"
loop:
  jump loop
}
showframe
actions {
  trace "frame 2"
  stop
}
showframe
"""

SELF_PLACING = """version 6
size 200x150
sprite 1 {
  place 1 char=1
  showframe
}
place 1 char=1
actions {
  trace "placed"
}
showframe
"""

# Keeps 30 distinct 16 MB strings: far past the memory budget.
MEMORY_HOG = """version 6
size 200x150
actions {
  trace "growing"
""" + GROW_TO_16_MB + """  push "kept", 0
  initarray
  setvariable
  set "i", 0
keep:
  get "i"
  push 30
  less2
  not
  if done
  get "kept"
  get "i"
  get "s"
  get "i"
  add2
  setmember
  push "i"
  get "i"
  increment
  setvariable
  jump keep
done:
}
showframe
"""


class Hostile(PackedMovieCase):
    def start(self, name, source, changes=None):
        def make(d):
            return assemble(self.s, d / f"{name}.swf", source)
        return self.launch(name, {1: "BT1", **(changes or {})}, movie_path=make)

    def close_and_time(self, form):
        """Posts WM_CLOSE; returns the seconds until the program ended."""
        t0 = time.time()
        self.s.close_window(form["hwnd"])
        self.assertEqual(self.proc.wait(10), 0)
        return time.time() - t0

    def test_closing_while_a_long_script_runs(self):
        # How long closing takes when no script runs, on this machine now.
        form, log = self.start("idle", 'version 6\nsize 200x150\nactions {\n  trace "idle"\n}\nshowframe\n')
        log.wait_for(lambda l: "idle" in l.traces(), timeout=30, what="the idle movie")
        time.sleep(0.5)
        idle = self.close_and_time(form)
        self.proc = None

        form, log = self.start("long_script", LONG_SCRIPT)
        log.wait_for(lambda l: "looping" in l.traces(), timeout=30, what="the loop's start")
        time.sleep(0.5)
        took = self.close_and_time(form)
        print(f"closed {took:.2f} s after the request ({idle:.2f} s without a script)")
        # Within 2 s of what an idle program needs; the script's own time
        # limit (15 s) would be far too late.
        self.assertLess(took - idle, 2.0)
        self.assertTrue(any(k == "warning" and "stopped by the player" in f[0]
                            for _, k, f in log.entries()), log.entries())
        self.proc = None

    def question(self):
        box = self.s.wait_window(cls="TMessageForm", timeout=15)
        dlg = self.s.dialog(box["hwnd"])
        self.assertEqual(dlg["buttons"], ["Yes", "No"])
        self.assertTrue(any("Stop the scripts now?" in t for t in dlg["texts"]), dlg)
        return box

    def test_a_script_past_its_time_limit_asks_whether_to_stop(self):
        s = self.s
        form, log = self.start("slow_script", SLOW_SCRIPT)
        log.wait_for(lambda l: "looping" in l.traces(), timeout=30, what="the loop's start")
        box = self.question()
        # "No": the script runs on, and the question comes back after
        # another full period.
        t0 = time.time()
        s.click(box["hwnd"], "No")
        s.wait_gone(cls="TMessageForm", timeout=5)
        box = self.question()
        self.assertGreater(time.time() - t0, 1.5)
        self.assertNotIn("frame 2", log.traces())
        # "Yes": the script stops and the movie goes on.
        s.click(box["hwnd"], "Yes")
        log.wait_for(lambda l: "frame 2" in l.traces(), timeout=15, what="the next frame")
        self.assertTrue(any(k == "warning" and "more than 2 seconds in one frame" in f[0]
                            for _, k, f in log.entries()), log.entries())
        time.sleep(0.5)
        self.assertEqual(s.windows(cls="TMessageForm"), [])
        idle = self.close_and_time(form)
        self.proc = None

        # A close request while the question is up ends the program.
        form, log = self.start("slow_script_closed", SLOW_SCRIPT)
        self.question()
        took = self.close_and_time(form)
        print(f"closed {took:.2f} s after the request while asking ({idle:.2f} s without a script)")
        self.assertLess(took - idle, 2.0)
        self.proc = None

    def test_reproducers_play_and_the_program_ends_normally(self):
        def huge_cws(d):
            small = assemble(self.s, d / "small.swf",
                             'version 6\nsize 200x150\nactions {\n  trace "played"\n}\nshowframe\n')
            body = small.read_bytes()
            # 255 MB declared, a few hundred bytes held.
            huge = d / "huge.swf"
            huge.write_bytes(b"CWS" + body[3:4] + (255 << 20).to_bytes(4, "little") + zlib.compress(body[8:]))
            return huge
        cases = [
            ("self_placing", SELF_PLACING, "placed", None),
            ("memory_hog", MEMORY_HOG, "growing", "scripts are stopped"),
            ("huge_cws", None, "played", None),
        ]
        for name, source, first, error in cases:
            with self.subTest(name=name):
                if source is None:
                    form, log = self.launch(name, {1: "BT1"}, movie_path=huge_cws)
                else:
                    form, log = self.start(name, source)
                log.wait_for(lambda l: first in l.traces(), timeout=30, what=first)
                if error:
                    log.wait_for(lambda l: any(k == "error" and error in f[0] and ".swf: " in f[0]
                                               for _, k, f in l.entries()), timeout=30, what="scripts stopped")
                time.sleep(0.3)
                self.close_and_time(form)
                self.proc = None


if __name__ == "__main__":
    unittest.main()
