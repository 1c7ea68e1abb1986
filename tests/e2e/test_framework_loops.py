"""Every loop that takes messages from the queue passes them through the
application's message filter first: the main loop, ProcessMessages, our own
modal loop and the system's message box (through the message-filter hook).
A message the filter handles reaches no window; the others reach their window
object through the window registry. Real key presses, on framework_probe.exe."""
import time
import unittest

from harness import Session


class FrameworkLoops(unittest.TestCase):
    def test_filter_sees_keys_in_every_loop(self):
        s = Session.get()
        proc = s.start(s.win_build("tests/framework_probe.exe"))
        self.addCleanup(lambda: proc.alive() and proc.kill())

        def wait_line(line, timeout=10):
            end = time.time() + timeout
            while time.time() < end:
                if line in proc.stdout().splitlines():
                    return
                time.sleep(0.05)
            self.fail(f"no line {line!r}; output:\n{proc.stdout()}")

        form = s.wait_window(cls="TProbeForm")
        # The application window, which owns the form, exists too.
        self.assertEqual(len(s.windows(cls="TApplication", all=True, exe="framework_probe.exe")), 1)
        self.assertIn(form["owner"], [w["hwnd"] for w in s.windows(cls="TApplication", all=True)])
        wait_line("stage main")
        s.keys(form, "a")
        wait_line("filter main keydown 0x41 TProbeForm")
        wait_line("form main keydown 0x41")

        wait_line("stage process")
        s.keys(form, "b")
        wait_line("filter process keydown 0x42 TProbeForm")
        wait_line("form process keydown 0x42")

        dialog = s.wait_window(cls="TProbeDialog")
        wait_line("stage modal")
        # The main form is disabled while our modal loop runs.
        self.assertFalse(s.window(form["hwnd"])["enabled"])
        s.keys(dialog, "c")
        wait_line("filter modal keydown 0x43 TProbeDialog")
        s.close_window(dialog["hwnd"])
        wait_line("modal done, main form enabled")

        box = s.wait_window(cls="#32770")
        wait_line("stage system")
        # ShowMessage: the text, captioned with the application's title.
        self.assertEqual(box["title"], "framework_probe")
        self.assertIn("Probe message", s.dialog(box["hwnd"])["texts"])
        # Escape would close the box; the filter handles it, so the box stays.
        s.keys(box, "Escape")
        wait_line("filter system keydown 0x1B Button handled")
        time.sleep(0.5)
        self.assertEqual([w["hwnd"] for w in s.windows(cls="#32770")], [box["hwnd"]])
        s.keys(box, "Return")
        wait_line("filter system keydown 0x0D Button")
        wait_line("system done")

        self.assertEqual(proc.wait(10), 0)
        out = proc.stdout().splitlines()
        self.assertEqual(out[-1], "exit")
        self.assertNotIn("removed filter ran", out)
        # Each loop filters a message once: the hook does not run again for
        # messages our own loops (and IsDialogMessage) have filtered.
        filtered = [l for l in out if l.startswith("filter ")]
        self.assertEqual(len(filtered), len(set(filtered)), filtered)


if __name__ == "__main__":
    unittest.main()
