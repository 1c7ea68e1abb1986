"""Non-ASCII text between a movie and the host. Movies of version 5 and older
store text in the ANSI code page, later ones as UTF-8; either way the trace
log (UTF-8) shows the characters the movie wrote, and the host's folder name
reaches the movie as the same characters the movie itself writes."""
import unittest

from scenario import PackedMovieCase

CAFE = "caf\u00e9"


class TextEncoding(PackedMovieCase):
    def test_trace_command_and_host_variable_by_version(self):
        for version in (5, 8):
            with self.subTest(version=version):
                # The program runs from a folder whose name ends in "café".
                form, log = self.launch(f"text{version} {CAFE}", {1: "BT6", 4: "FLA", 29: "NO"},
                                        movie_name=f"text{version}")
                log.wait_for(lambda l: ("velmora.test", "done") in l.fscommands(), what="the movie's report")
                appdir = self.s.to_windows_path(self.dir)
                self.assertTrue(appdir.endswith(CAFE), appdir)
                self.assertEqual(log.traces(), [CAFE, "vlm_appdir=" + appdir, f"found at {len(appdir) - 4}"])
                self.assertIn(("x", CAFE), log.fscommands())
                self.tearDown()


if __name__ == "__main__":
    unittest.main()
