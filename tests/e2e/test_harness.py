"""The harness and inspector.exe against programs Wine ships (notepad, cmd)."""

import subprocess
import unittest

from harness import WS_CAPTION, WS_SYSMENU, Session


class HarnessTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.s = Session.get()

    def start_notepad(self):
        proc = self.s.start("notepad")
        self.addCleanup(lambda: proc.alive() and proc.kill())
        return proc, self.s.wait_window(cls="Notepad", exe="notepad.exe")

    def test_window_report_and_close(self):
        proc, w = self.start_notepad()
        self.assertEqual(w["title"], "Untitled - Notepad")
        self.assertTrue(w["visible"] and w["enabled"])
        self.assertFalse(w["iconic"] or w["zoomed"])
        self.assertEqual(w["style"] & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU)
        self.assertTrue(w["foreground"])
        self.assertNotEqual(w["xid"], 0)
        # The client area lies inside the frame, below the caption and menu.
        left, top, right, bottom = w["rect"]
        cw, ch = w["client"]
        cx, cy = w["client_origin"]
        self.assertTrue(0 < cw < right - left and 0 < ch < bottom - top, w)
        self.assertTrue(left < cx and top < cy and cx + cw < right and cy + ch < bottom, w)

        children = self.s.children(w["hwnd"])
        edit = next(c for c in children if c["class"] == "Edit")
        self.assertEqual(w["children"], len([c for c in children if c["parent"] == w["hwnd"]]))
        self.assertEqual(w["focus"], edit["hwnd"])

        self.s.close_window(w["hwnd"])
        self.s.wait_gone(cls="Notepad")
        self.assertEqual(proc.wait(10), 0)

    def test_keys_dialog_and_buttons(self):
        proc, w = self.start_notepad()
        self.s.type_text(w, "hi there")
        self.s.keys(w, "BackSpace")
        edit = next(c for c in self.s.children(w["hwnd"]) if c["class"] == "Edit")
        self.assertEqual(edit["text"], "hi ther")

        self.s.close_window(w["hwnd"])
        box = self.s.wait_window(cls="#32770", exe="notepad.exe")
        self.assertEqual(box["owner"], w["hwnd"])
        d = self.s.dialog(box["hwnd"])
        self.assertEqual(d["buttons"], ["Yes", "No", "Cancel"])
        self.assertIn("save the changes", " ".join(d["texts"]))

        # Cancel keeps the program; "&No" matches the caption "No" as a user reads it.
        self.s.click(box["hwnd"], "Cancel")
        self.s.wait_gone(cls="#32770")
        self.assertTrue(proc.alive())
        self.s.close_window(w["hwnd"])
        box = self.s.wait_window(cls="#32770", exe="notepad.exe")
        with self.assertRaisesRegex(AssertionError, "Maybe.*not found"):
            self.s.click(box["hwnd"], "Maybe")
        self.s.click(box["hwnd"], "&no")
        self.assertEqual(proc.wait(10), 0)
        self.s.wait_gone(cls="Notepad")

    def test_screenshot_matches_window_coordinates(self):
        _, w = self.start_notepad()
        png = self.s.screenshot("harness-notepad.png")
        img = self.s.image(png)
        self.assertEqual((img.width, img.height), (1024, 768))
        cx, cy = w["client_origin"]
        # Inside the edit control: the window colour; the root window beyond
        # the frame: black.
        self.assertEqual(self.s.pixel(png, cx + 100, cy + 100), (255, 255, 255))
        self.assertEqual(self.s.pixel(png, w["rect"][2] + 20, w["rect"][3] + 20), (0, 0, 0))

    def test_kill_ends_the_program_and_its_windows(self):
        proc, _ = self.start_notepad()
        proc.kill()
        self.assertFalse(proc.alive())
        self.s.wait_gone(cls="Notepad", all=True)

    def test_timeouts_report_what_is_there(self):
        _, w = self.start_notepad()
        with self.assertRaisesRegex(AssertionError, r"within 0.3 s(.|\n)*'Notepad' 'Untitled - Notepad'"):
            self.s.wait_window(cls="NoSuchClass", timeout=0.3)
        with self.assertRaisesRegex(AssertionError, "still there"):
            self.s.wait_gone(cls="Notepad", timeout=0.3)
        # run() ends what outlives its timeout.
        self.s.close_window(w["hwnd"])
        self.s.wait_gone(cls="Notepad")
        with self.assertRaises(subprocess.TimeoutExpired):
            self.s.run("notepad", timeout=1)
        self.s.wait_gone(cls="Notepad", all=True, timeout=2)

    def test_exit_codes_and_usage(self):
        inspector = self.s.inspector_path()
        self.assertEqual(self.s.run("cmd", "/c", "exit", "7").returncode, 7)
        self.assertEqual(self.s.run(inspector, "find", "--class", "NoSuchClass").returncode, 1)
        for bad in (["bogus"], [], ["find", "--class"], ["post", "0x1", "WM_NOPE", "0", "0"],
                    ["wait", "--timeout", "x"]):
            with self.subTest(args=bad):
                self.assertEqual(self.s.run(inspector, *bad).returncode, 2)
        with self.assertRaises(ValueError):
            self.s.inspect("bogus")
        self.assertEqual(self.s.inspect_rc("info", "0x7fff0"), (1, []))

    def test_arguments_and_paths_reach_windows_programs(self):
        work = self.s.work_dir("harness-paths")
        data = work / "a file ü.txt"
        data.write_text("marker-42\n")
        out = self.s.run("cmd", "/c", "type", self.s.to_windows_path(data)).stdout
        self.assertIn("marker-42", out)

        temp = self.s.temp_dir()
        self.assertTrue(str(temp).startswith(str(self.s.prefix / "drive_c")), temp)
        self.assertEqual(self.s.to_unix_path(self.s.to_windows_path(temp)), temp)
        (temp / "vlm-x.tmp").write_text("x")
        (temp / "vlm-dir").mkdir(exist_ok=True)
        (temp / "keep.tmp").write_text("k")
        self.s.clear_temp("vlm-*")
        self.assertEqual(sorted(p.name for p in temp.iterdir() if p.name.startswith(("vlm-", "keep"))),
                         ["keep.tmp"])
        (temp / "keep.tmp").unlink()

        # A non-ASCII title with blanks survives the command line both ways
        # and the report; exe names match without regard to case.
        proc = self.s.start("notepad", self.s.to_windows_path(data))
        self.addCleanup(lambda: proc.alive() and proc.kill())
        w = self.s.wait_window(title="a file \u00fc.txt - Notepad")
        self.assertEqual(self.s.send(w["hwnd"], "WM_NULL"), 0)
        found = self.s.windows(title_has="\u00fc.txt", exe="NOTEPAD.EXE")
        self.assertEqual([x["hwnd"] for x in found], [w["hwnd"]])

    def test_virtual_desktop(self):
        proc = self.s.start_on_virtual_desktop("notepad", name="vlmharness", size=(800, 600))
        self.addCleanup(lambda: proc.alive() and proc.kill())
        # Its windows are not on the default desktop.
        with self.s.on_desktop("vlmharness"):
            w = self.s.wait_window(cls="Notepad")
        self.assertEqual(self.s.windows(cls="Notepad", all=True), [])
        with self.s.on_desktop("vlmharness"):
            screen = self.s.screen()
            self.assertEqual((screen["w"], screen["h"]), (800, 600))
            self.s.close_window(w["hwnd"])
            self.s.wait_gone(cls="Notepad")
        self.assertEqual(proc.wait(10), 0)
        # Wine leaves the virtual desktop's size to the default desktop until
        # the server starts afresh.
        self.s.restart_wine()
        screen = self.s.screen()
        self.assertEqual((screen["w"], screen["h"]), (1024, 768))

    def test_app_version(self):
        self.addCleanup(self.s.set_app_version, "cmd.exe", None)
        self.s.set_app_version("cmd.exe", "win2k")
        self.assertIn("5.0.2195", self.s.run("cmd", "/c", "ver").stdout)
        self.s.set_app_version("cmd.exe", None)
        self.assertNotIn("5.0.2195", self.s.run("cmd", "/c", "ver").stdout)


if __name__ == "__main__":
    unittest.main()
