"""The movie window comes up as the settings record shapes it: packed movies
under Wine, observed with the inspector, the trace log and screenshots."""
import time
import unittest

from harness import Session
from scenario import PackedMovieCase, TraceLog, close_program, movie, pack, record

WS_CAPTION = 0x00C00000
WS_DLGFRAME = 0x00400000
WS_THICKFRAME = 0x00040000
WS_POPUP = 0x80000000
WS_EX_TOPMOST = 0x00000008
WS_EX_TOOLWINDOW = 0x00000080
WS_DISABLED = 0x08000000
LWA_COLORKEY = 0x1
LWA_ALPHA = 0x2


class MainWindow(PackedMovieCase):
    def player(self, form):
        panel = [c for c in self.s.children(form["hwnd"]) if c["class"] == "TPanel"][0]
        return [c for c in self.s.children(panel["hwnd"]) if c["class"] == "TShockwaveFlash"][0]

    def settle(self, form, timeout=5.0):
        """The window once its first activation has run."""
        time.sleep(0.5)
        return self.s.window(form["hwnd"])

    def test_fla_gives_movie_client_size_and_clean_temp(self):
        form, log = self.launch("fla", {4: "FLA"})
        self.assertEqual(form["client"], [400, 300])
        log.wait_for(lambda l: ("velmora.test", "1") in l.fscommands(), what="fscommand velmora.test 1")
        self.assertIn("answer is 42", log.traces())
        self.assertEqual(list(self.s.temp_dir().glob("rf*.swf")), [])
        self.assertEqual(list(self.s.temp_dir().glob("runpack.ini")), [])

    def test_custom_size_and_frames(self):
        cases = [
            ({4: "CUS", 5: "300", 6: "350", 29: "NO"}, lambda w: w["rect"][3] - w["rect"][1] == 300
             and w["rect"][2] - w["rect"][0] == 350),
            ({1: "BT6", 29: "NO"}, lambda w: not w["style"] & WS_CAPTION and not w["style"] & WS_THICKFRAME),
            ({1: "BT2", 29: "SC1"}, lambda w: w["style"] & WS_POPUP and not w["style"] & WS_DLGFRAME),
            ({1: "BT2", 29: "SC0"}, lambda w: w["style"] & WS_CAPTION == WS_CAPTION and w["style"] & WS_THICKFRAME),
            ({3: "SOT1"}, lambda w: w["exstyle"] & WS_EX_TOPMOST),
            ({3: "sot1"}, lambda w: not w["exstyle"] & WS_EX_TOPMOST),
        ]
        for changes, check in cases:
            with self.subTest(changes=changes):
                form, _ = self.launch("frames", changes)
                w = self.settle(form)
                self.assertTrue(check(w), w)
                self.tearDown()

    def test_tray_icon_and_taskbar_button(self):
        s = self.s
        form, _ = self.launch("tray", {2: "Tray Title", 27: "SIT1", 28: "SIT1"})
        self.settle(form)
        app = s.windows(cls="TApplication", title="Tray Title", all=True)
        self.assertEqual(len(app), 1, s.windows(cls="TApplication", all=True))
        self.assertTrue(app[0]["exstyle"] & WS_EX_TOOLWINDOW)
        tray = s.wait_window(cls="__winex11_standalone_tray", timeout=10)
        icons = [c for c in s.children(tray["hwnd"]) if c["class"] == "__winex11_tray_icon"]
        self.assertEqual(len(icons), 1)
        self.assertEqual(form["title"], "Tray Title")

    def test_lowercase_tokens_change_nothing(self):
        s = self.s
        form, _ = self.launch("lower", {27: "sit1", 28: "sit1"})
        self.settle(form)
        app = [w for w in s.windows(cls="TApplication", all=True) if w["title"] == "Movie"][0]
        self.assertFalse(app["exstyle"] & WS_EX_TOOLWINDOW)
        self.assertTrue(app["visible"], "the application window carries the taskbar button")
        self.assertEqual(s.windows(cls="__winex11_standalone_tray"), [])

    def test_minimised_start_is_off_screen(self):
        form, _ = self.launch("min", {4: "MIN", 7: "CEN"})
        w = self.settle(form)
        screen = self.s.screen()
        centred = (screen["w"] - (w["rect"][2] - w["rect"][0])) // 2
        self.assertLess(w["rect"][0], 0)
        self.assertAlmostEqual(w["rect"][0], centred - 3000, delta=2)

    def test_custom_position_returns_at_every_activation(self):
        s = self.s
        form, _ = self.launch("cuspos", {7: "CUS", 8: "10", 9: "20"})
        w = self.settle(form)
        self.assertEqual(w["rect"][:2], [20, 10])
        s.xdotool("windowmove", str(w["xid"]), "300", "200")
        time.sleep(0.3)
        other = s.start(s.win_build("tests/empty_app.exe"))
        try:
            ew = s.wait_window(cls="EmptyApp")
            s.foreground(ew["hwnd"])
            time.sleep(0.3)
            s.foreground(w["hwnd"])
            time.sleep(0.5)
            self.assertEqual(s.window(w["hwnd"])["rect"][:2], [20, 10])
        finally:
            other.kill()

    def test_translucency_and_fade_in_final_value(self):
        for changes, flags, alpha in [({15: "TR1", 16: "200", 17: "FI1", 18: "50"}, LWA_ALPHA, 200),
                                      ({15: "TR1", 16: "300"}, LWA_ALPHA, 300 & 0xFF),
                                      ({15: "TR0", 17: "FI1"}, None, None)]:
            with self.subTest(changes=changes):
                form, _ = self.launch("alpha", changes)
                w = self.settle(form)
                if flags is None:
                    self.assertIsNone(w["layered"])
                else:
                    self.assertTrue(w["layered"]["flags"] & flags, w["layered"])
                    self.assertEqual(w["layered"]["alpha"], alpha)
                self.tearDown()

    def test_transparent_background_keys_colour(self):
        form, log = self.launch("tbg", {0: "TBG", 24: "#00FF00", 25: "#FF8000", 29: "NO"})
        w = self.settle(form)
        self.assertTrue(w["layered"]["flags"] & LWA_COLORKEY, w["layered"])
        self.assertEqual(w["layered"]["key"], 0x000080FF)
        props = log.properties()
        self.assertIn(("WMode", "transparent"), props)
        self.assertIn(("BGColor", "#FF8000"), props)

    def test_key_colour_lets_the_desktop_show_through(self):
        s = self.s
        # The panel and the movie's background both take the key colour.
        form, _ = self.launch("tbgshot", {0: "TBG", 1: "BT6", 4: "CUS", 5: "400", 6: "600", 23: "SCA1",
                                          24: "#00FF00", 25: "#00FF00", 29: "NO"})
        w = self.settle(form)
        png = s.screenshot("tbg.png")
        ox, oy = w["client_origin"]
        desktop = s.pixel(png, 2, 2)
        # 400 x 300 movie centred in 600 x 400: stage at (100, 50).
        self.assertEqual(s.pixel(png, ox + 150, oy + 100), (255, 0, 0), "the movie's red square")
        self.assertEqual(s.pixel(png, ox + 450, oy + 300), desktop, "keyed movie background")
        self.assertEqual(s.pixel(png, ox + 20, oy + 20), desktop, "keyed panel")

    def test_native_size_centres_and_input_off_disables_player(self):
        form, _ = self.launch("native", {1: "BT6", 4: "CUS", 5: "200", 6: "300", 23: "SCA1", 12: "ALLOFF"})
        w = self.settle(form)
        self.assertEqual(w["client"], [300, 200])
        p = self.player(w)
        origin = w["client_origin"]
        # 400 x 300 movie in 300 x 200: (300-400)/2 = -50, (200-300)/2 = -50.
        self.assertEqual([p["rect"][0] - origin[0], p["rect"][1] - origin[1]], [-50, -50])
        self.assertEqual([p["rect"][2] - p["rect"][0], p["rect"][3] - p["rect"][1]], [400, 300])
        self.assertFalse(p["enabled"])

    def test_bad_number_reports_error_and_keeps_movie_file(self):
        box, log = self.launch("badnum", {8: "abc"}, expect_error=True)
        self.assertIn("'abc' is not a valid integer value", self.s.dialog(box["hwnd"])["texts"])
        self.s.click(box["hwnd"], "OK")
        self.s.wait_window(cls="TForm1")
        self.assertNotIn("Movie", [name for name, _ in log.properties()])
        self.assertEqual([p.name for p in self.s.temp_dir().glob("rf*.swf")], ["rf.swf"])

    def test_predefined_variables_reach_the_movie(self):
        s = self.s
        form, log = self.launch("vars", movie_name="vars")
        log.wait_for(lambda l: ("velmora.test", "vars") in l.fscommands(), what="vars traced")
        values = dict(t.split("=", 1) for t in log.traces() if "=" in t)
        appdir = s.to_windows_path(self.dir)
        self.assertEqual(log.traces()[0], "first frame: " + appdir)
        self.assertEqual(values["vlm_appdir"], appdir)
        self.assertEqual(values["vlm_windows"], "C:\\windows")
        self.assertEqual(values["vlm_system"], "C:\\windows\\system32")
        self.assertFalse(values["vlm_temp"].endswith("\\"))
        self.assertRegex(values["vlm_hdserial"], r"^[0-9A-F]{4}-[0-9A-F]{4}$")
        self.assertTrue(values["vlm_computername"])
        self.assertEqual(len(values), 21)
        base = [v for n, v in log.properties() if n == "Base"][-1]
        self.assertEqual(base, "file:///" + appdir.replace("\\", "/") + "/")


class VersionNames(unittest.TestCase):
    """Wine reports the version chosen for the executable; the movie sees the
    table texts."""

    CASES = [
        ("winxp", "Windows XP", "Microsoft Windows XP Professional"),
        ("win2k", "Windows 2000", "Microsoft Windows 2000"),
        ("win98", "Windows 98 SE", "Microsoft Windows 98"),
        ("win95", "Windows 95", "Microsoft Windows 95"),
        ("nt40", "Windows NT 4.0", "Microsoft Windows NT 4.0 Workstation"),
        ("vista", "", "MS OS unknown"),
        ("win10", "", "MS OS unknown"),
    ]

    def test_versions(self):
        s = Session.get()
        d = s.work_dir("versions")
        rec = d / "settings.txt"
        rec.write_bytes(record())
        exe = pack(s, d / "vers.exe", movie=movie(s, "vars"), settings=rec)
        try:
            for version, short, detailed in self.CASES:
                with self.subTest(version=version):
                    s.set_app_version("vers.exe", version)
                    log = TraceLog(s, d / f"trace-{version}.log")
                    proc = s.start(exe, cwd=d, env={"VELMORA_TRACE": log.windows_path})
                    try:
                        log.wait_for(lambda l: ("velmora.test", "vars") in l.fscommands(), what="vars")
                        values = dict(t.split("=", 1) for t in log.traces() if "=" in t)
                        self.assertEqual(values["vlm_winverstring"], short)
                        self.assertEqual(values["vlm_winverstring_det"], detailed)
                    finally:
                        close_program(s, proc)
        finally:
            s.set_app_version("vers.exe", None)

    def test_drive_root_current_folder(self):
        s = Session.get()
        d = s.work_dir("driveroot")
        rec = d / "settings.txt"
        rec.write_bytes(record())
        exe = pack(s, d / "root.exe", movie=movie(s, "vars"), settings=rec)
        log = TraceLog(s, d / "trace.log")
        proc = s.start(exe, cwd=s.prefix / "drive_c", env={"VELMORA_TRACE": log.windows_path})
        try:
            log.wait_for(lambda l: ("velmora.test", "vars") in l.fscommands(), what="vars")
            values = dict(t.split("=", 1) for t in log.traces() if "=" in t)
            self.assertEqual(values["vlm_appdir"], "C:\\")
            self.assertEqual([v for n, v in log.properties() if n == "Base"][-1], "file:///C://")
        finally:
            close_program(s, proc)


if __name__ == "__main__":
    unittest.main()
