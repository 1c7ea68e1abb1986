"""vlmpack.exe on Windows: Windows paths with spaces and letters outside
ASCII, the packed program runs; a movie dropped on vlmpack.exe (its only
argument) is packed beside it and the outcome shown in a message box."""
import shutil
import unittest

from harness import Session
from scenario import example_movie


class VlmpackOnWindows(unittest.TestCase):
    def setUp(self):
        self.s = Session.get()
        root = self.s.work_dir("vlmpack_win")
        # vlmpack.exe finds the runtime beside itself, as installed.
        self.bin = root / "tools"
        self.bin.mkdir()
        for name in ("vlmpack.exe", "velmora.exe"):
            shutil.copy(self.s.win_build(name), self.bin / name)
        self.folder = root / "My Movies \u00e9t\u00e9"
        self.folder.mkdir()
        self.movie = self.folder / "space show.swf"
        shutil.copy(example_movie(self.s), self.movie)
        self.vlmpack = self.bin / "vlmpack.exe"

    def win(self, path):
        return self.s.to_windows_path(path)

    def test_packs_with_windows_paths_and_the_program_runs(self):
        out = self.folder / "Space Show.exe"
        result = self.s.run(self.vlmpack, "--movie", self.win(self.movie), "-o", self.win(out))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("wrote", result.stdout)
        self.assertTrue(out.exists())
        listing = self.s.run(self.vlmpack, "--list", self.win(out))
        self.assertEqual(listing.returncode, 0, listing.stderr)
        self.assertIn("FLASHRES", listing.stdout)

        proc = self.s.start(out)
        try:
            form = self.s.wait_window(cls="TForm1", timeout=20)
            self.assertTrue(form["visible"])
            self.assertEqual(form["title"], "space show")  # the default title: the movie's name
            self.s.close_window(form["hwnd"])
            self.assertEqual(proc.wait(20), 0)
        finally:
            if proc.alive():
                proc.kill()

    def test_dropped_movie_is_packed_beside_it_with_a_message_box(self):
        proc = self.s.start(self.vlmpack, self.win(self.movie))
        try:
            box = self.s.wait_window(cls="#32770", title="vlmpack", timeout=20)
            texts = " ".join(self.s.dialog(box["hwnd"])["texts"])
            self.assertIn("wrote", texts)
            self.assertIn("space show.exe", texts)
            self.s.click(box["hwnd"], "OK")
            self.assertEqual(proc.wait(20), 0)
        finally:
            if proc.alive():
                proc.kill()
        self.assertTrue((self.folder / "space show.exe").exists())

    def test_dropped_bad_movie_reports_the_error_and_writes_nothing(self):
        bad = self.folder / "broken.swf"
        bad.write_bytes(b"GIF89a, not a movie")
        proc = self.s.start(self.vlmpack, self.win(bad))
        try:
            box = self.s.wait_window(cls="#32770", title="vlmpack", timeout=20)
            texts = " ".join(self.s.dialog(box["hwnd"])["texts"])
            self.assertIn("not a SWF movie", texts)
            self.s.click(box["hwnd"], "OK")
            self.assertEqual(proc.wait(20), 1)
        finally:
            if proc.alive():
                proc.kill()
        self.assertFalse((self.folder / "broken.exe").exists())


if __name__ == "__main__":
    unittest.main()
