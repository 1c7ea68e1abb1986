"""An error that escapes a window's creation handler is shown in the standard
error box (message, application title, error icon) and the program runs on."""
import shutil
import time
import unittest

from harness import Session


class ErrorBox(unittest.TestCase):
    def test_missing_movie_is_reported_and_window_still_shown(self):
        s = Session.get()
        d = s.work_dir("error_box")
        # The runtime as built carries no movie of its own.
        exe = d / "bare.exe"
        shutil.copy(s.win_build("velmora.exe"), exe)
        proc = s.start(exe, cwd=d)
        try:
            box = s.wait_window(cls="#32770", timeout=20)
            self.assertEqual(box["title"], "bare")  # the default title: the file name
            texts = s.dialog(box["hwnd"])["texts"]
            self.assertIn("Resource FLASHRES not found", texts)
            s.click(box["hwnd"], "OK")
            form = s.wait_window(cls="TForm1", timeout=10)
            self.assertTrue(form["visible"])
            self.assertEqual(s.windows(cls="#32770"), [])
            # Closing reads the settings afresh: without them the error is
            # reported and the window stays open.
            s.close_window(form["hwnd"])
            box = s.wait_window(cls="#32770", timeout=20)
            self.assertIn("Resource INIRES not found", s.dialog(box["hwnd"])["texts"])
            s.click(box["hwnd"], "OK")
            time.sleep(0.3)
            self.assertTrue(s.window(form["hwnd"])["visible"])
        finally:
            if proc.alive():
                proc.kill()


if __name__ == "__main__":
    unittest.main()
