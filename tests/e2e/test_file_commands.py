"""The movie's file, dialog, printing, process and resource commands in the
real program: what lands on disk, which dialogs come up, what reaches the
movie's variables and what is printed."""
import shutil
import subprocess
import time
import unittest

from harness import print_queue_ready, printed_pdf_folder
from scenario import PackedMovieCase, command, key_movie, record

TITLE = "Files Title"
SETTINGS = {1: "BT1", 2: TITLE, 4: "FLA", 29: "NO"}


class FileCommands(PackedMovieCase):
    def start(self, name, keys, first_frame="", resources=None):
        form, log = self.launch(name, SETTINGS, resources=resources,
                                movie_path=lambda d: key_movie(self.s, d / "m.swf", first_frame, keys))
        log.wait_for(lambda l: "ready" in l.traces(), what="the first frame")
        return form, log

    def step(self, form, log, key, timeout=15.0):
        """Types the key and waits for its step to finish."""
        before = log.traces().count(f"step {key}")
        self.s.keys(form, key)
        log.wait_for(lambda l: l.traces().count(f"step {key}") > before, timeout=timeout, what=f"step {key}")
        # The step's commands run right after its actions.
        time.sleep(0.3)

    def error_text(self):
        """The text of the command error box now up; answers it with Ignore."""
        box = self.s.wait_window(cls="TMessageForm", timeout=15)
        text = self.s.dialog(box["hwnd"])["texts"][0]
        self.s.click(box["hwnd"], "Ignore")
        self.s.wait_gone(cls="TMessageForm", timeout=10)
        return text

    def dialog_window(self):
        return self.s.wait_window(cls="#32770", timeout=15)

    # ---------------------------------------------------------------- files

    def test_save_load_round_trip_and_file_errors(self):
        # A command runs once the actions that sent it are done, so each result
        # is read by a later step ("t").
        keys = {
            "s": command("velmora.savetofile", '"f.txt",v'),
            # Changed, then loaded back through a quoted name item.
            "c": '    set "v", "changed"\n' + command("velmora.loadfromfile", '"f.txt","v"'),
            "t": "    get \"v\"\n    trace",
            # A missing file: reported, and v keeps its value.
            "m": command("velmora.loadfromfile", '"missing.txt",v'),
            "n": command("velmora.savetofile", '"nodir\\x.txt",v'),
            # A path past MAX_PATH, a name outside the code page
            # (the UTF-8 bytes of a CJK letter, written as they are).
            "l": command("velmora.savetofile", '"' + "d" * 300 + '.txt",v'),
            "u": command("velmora.savetofile", '"\xe6\x96\x87.txt",v'),
        }
        form, log = self.start("files_save_load", keys, first_frame='  set "v", "one\\r\\ntwo\\nthree "')
        f = self.dir / "f.txt"
        f.write_bytes(b"an older and longer content " * 8)  # an earlier, longer content goes

        self.step(form, log, "s")
        self.until(lambda: f.read_bytes() == b"one\r\ntwo\nthree ", "the saved file")
        self.step(form, log, "c")
        self.step(form, log, "t")
        self.assertEqual(log.traces()[-2], "one\r\ntwo\nthree ")

        self.s.keys(form, "m")
        self.assertIn("VLM error: VLM has encountered the following error: Cannot open file missing.txt",
                      self.error_text())
        self.step(form, log, "t")
        self.assertEqual(log.traces()[-2], "one\r\ntwo\nthree ")

        self.s.keys(form, "n")
        self.assertIn("error: Cannot create file nodir\\x.txt", self.error_text())
        self.assertFalse((self.dir / "nodir").exists())
        for key, name in (("l", "d" * 300 + ".txt"), ("u", "?.txt")):
            self.s.keys(form, key)
            self.assertIn("error: Cannot create file " + name, self.error_text())

    def until(self, predicate, what, timeout=15.0):
        deadline = time.time() + timeout
        while time.time() < deadline:
            try:
                if predicate():
                    return
            except OSError:
                pass
            time.sleep(0.1)
        raise AssertionError(f"timed out waiting for {what}")

    def test_large_file_load_and_save(self):
        size = 20 * 1024 * 1024
        line = b"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ!?\r\n"
        data = (line * (size // len(line) + 1))[:size]
        keys = {"b": "\n".join([command("velmora.loadfromfile", '"big.txt",big'),
                                command("velmora.savetofile", '"big2.txt",big')]),
                "t": '    get "big"\n    push "length"\n    getmember\n    trace'}
        form, log = self.start("files_large", keys)
        (self.dir / "big.txt").write_bytes(data)
        started = time.time()
        self.step(form, log, "b", timeout=120)
        big2 = self.dir / "big2.txt"
        self.until(lambda: big2.stat().st_size == size, "the saved copy", timeout=120)
        print(f"20 MB load and save: {time.time() - started:.1f} s")
        self.step(form, log, "t")
        self.assertEqual(log.traces()[-2], str(size))
        self.assertEqual(big2.read_bytes(), data)

    # ---------------------------------------------------------------- message box

    def test_prompt(self):
        form, log = self.start("files_prompt", {"p": command("velmora.prompt", '"Hello "&who&" @AMP@ all!"')},
                               first_frame='  set "who", "there"')
        self.s.keys(form, "p")
        box = self.dialog_window()
        dlg = self.s.dialog(box["hwnd"])
        self.assertEqual(dlg["title"], TITLE)
        self.assertIn("Hello there & all!", dlg["texts"])
        self.assertEqual(dlg["buttons"], ["OK"])
        self.s.click(box["hwnd"], "OK")
        log.wait_for(lambda l: "step p" in l.traces(), what="step p")

    # ---------------------------------------------------------------- resources

    def test_extract(self):
        extra = b"extra bytes\x00\x01\xff\r\n"
        d = self.s.work_dir("files_extract_src")
        (d / "extra.bin").write_bytes(extra)
        out = self.s.to_windows_path(d)
        keys = {
            "1": command("velmora.extract", '"FLASHRES","vlm-movie.swf"'),
            "2": command("velmora.extract", '"INIRES","vlm-ini.txt"'),
            "3": command("velmora.extract", '"iniRes","vlm-ini.txt"'),
            "4": command("velmora.extract_abs", f'"extra","{out}\\copy.bin"'),
            "5": command("velmora.extract_abs", f'"EXTRA","{out}\\nodir\\copy.bin"'),
        }
        for name in ("vlm-movie.swf", "vlm-ini.txt"):
            self.s.clear_temp(name)
        form, log = self.start("files_extract", keys, resources={"EXTRA": d / "extra.bin"})
        temp = self.s.temp_dir()

        self.step(form, log, "1")
        self.assertEqual((temp / "vlm-movie.swf").read_bytes(), (self.dir / "m.swf").read_bytes())
        self.step(form, log, "2")
        self.assertFalse((temp / "vlm-ini.txt").exists())
        self.step(form, log, "3")
        self.assertEqual((temp / "vlm-ini.txt").read_bytes(), record(SETTINGS))
        self.step(form, log, "4")
        self.assertEqual((d / "copy.bin").read_bytes(), extra)

        self.s.keys(form, "5")
        self.assertIn(f"error: Cannot create file {out}\\nodir\\copy.bin", self.error_text())
        for name in ("vlm-movie.swf", "vlm-ini.txt"):
            self.s.clear_temp(name)

    # ---------------------------------------------------------------- choosers

    def test_browse_file_typed_and_cancelled(self):
        # After the dialog a file saved under a relative name shows where the
        # current folder is.
        keys = {"f": "\n".join([command("velmora.browsefile", "picked"),
                                command("velmora.savetofile", '"after.txt",picked')]),
                "t": '    get "picked"\n    trace'}
        form, log = self.start("files_browse", keys)
        other = self.dir / "other"
        other.mkdir()
        (other / "pick me.txt").write_text("x")
        chosen = self.s.to_windows_path(other / "pick me.txt")

        self.s.keys(form, "f")
        dlg = self.dialog_window()
        self.assertEqual(dlg["owner"], form["hwnd"])
        self.s.type_text(dlg, chosen)
        self.s.keys(dlg, "Return")
        after = self.dir / "after.txt"
        self.until(lambda: after.read_text().lower() == chosen.lower(), "the file saved after browsing")
        self.assertFalse((other / "after.txt").exists())
        self.step(form, log, "t")
        self.assertEqual(log.traces()[-2].lower(), chosen.lower())

        after.unlink()
        self.s.keys(form, "f")
        dlg = self.dialog_window()
        self.s.keys(dlg, "Escape")
        self.until(lambda: after.read_bytes() == b"", "the empty file saved after cancelling")
        self.step(form, log, "t")
        self.assertEqual(log.traces()[-2], "")

    def test_browse_folder_by_keys_and_cancelled(self):
        # A folder on the Wine user's desktop, the chooser's root.
        desktops = [p for p in (self.s.prefix / "drive_c" / "users").glob("*/Desktop") if p.is_dir()]
        self.assertTrue(desktops, "the prefix has a Desktop folder")
        target = desktops[0] / "vlmpickfolder"
        target.mkdir(exist_ok=True)
        self.addCleanup(shutil.rmtree, target, True)
        keys = {"d": command("velmora.browsefolder", "folder"), "t": '    get "folder"\n    trace'}
        form, log = self.start("files_folder", keys, first_frame='  set "folder", "unset"')

        self.s.keys(form, "d")
        dlg = self.dialog_window()
        self.assertEqual(dlg["owner"], form["hwnd"])
        time.sleep(1.0)  # the tree fills in
        # Nothing is selected and the tree does not have the focus: a click on
        # its first row (the desktop) gives it the keys, then the name is typed.
        tree = next(c for c in self.s.children(dlg["hwnd"]) if c["class"] == "SysTreeView32")
        self.s.mouse_click(tree["rect"][0] + 40, tree["rect"][1] + 10)
        time.sleep(0.5)
        self.s.type_text(dlg, "vlmpickfolder")
        time.sleep(1.0)
        self.s.keys(dlg, "Return")
        self.s.wait_gone(cls="#32770", timeout=10)
        self.step(form, log, "t")
        self.assertEqual(log.traces()[-2].lower(), self.s.to_windows_path(target).lower())

        self.s.keys(form, "d")
        dlg = self.dialog_window()
        self.s.keys(dlg, "Escape")
        self.s.wait_gone(cls="#32770", timeout=10)
        self.step(form, log, "t")
        self.assertEqual(log.traces()[-2], "")

    # ---------------------------------------------------------------- printing

    def printed_since(self, folder, known, count, timeout=60):
        """Waits for `count` new PDF files in `folder` (not in `known`); their text, oldest first."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            new = [p for p in folder.glob("*.pdf") if p.name not in known] if folder.is_dir() else []
            if len(new) >= count:
                time.sleep(1.0)  # cups-pdf writes the file in steps
                new.sort(key=lambda p: p.stat().st_mtime)
                known.update(p.name for p in new)
                return [(subprocess.run(["pdftotext", "-layout", str(p), "-"], capture_output=True, text=True,
                                        check=True).stdout,
                         subprocess.run(["pdfinfo", str(p)], capture_output=True, text=True,
                                        check=True).stdout) for p in new]
            time.sleep(0.2)
        raise AssertionError(f"no {count} new printed file(s) in {folder}")

    def test_printvar(self):
        # Asked once the session is up: it starts the scheduler and the queue.
        if not print_queue_ready():
            self.skipTest("no CUPS print queue PDF (install cups, printer-driver-cups-pdf, poppler-utils and "
                          "libcups2:i386 with scripts/setup.sh; the e2e session starts cupsd)")
        many = "\r\n".join(f"line {i:03d}" for i in range(1, 151))
        keys = {
            "1": command("velmora.printvar", f'"{many}","false"'),
            "2": command("velmora.printvar", '"capital\rTRUE\nno dialog","TRUE"'),
            "3": command("velmora.printvar", '"after the dialog","true"'),
            "4": command("velmora.printvar", '"","false"'),
        }
        folder = printed_pdf_folder()
        known = {p.name for p in folder.glob("*.pdf")} if folder.is_dir() else set()
        form, log = self.start("files_print", keys)

        # Without a dialog: the lines in order, one under the other, on more than one page.
        self.step(form, log, "1", timeout=60)
        self.assertEqual(self.s.windows(cls="#32770"), [])
        text, info = self.printed_since(folder, known, 1)[0]
        self.assertEqual([l.strip() for l in text.splitlines() if l.strip()],
                         [f"line {i:03d}" for i in range(1, 151)])
        pages = int(next(l.split()[-1] for l in info.splitlines() if l.startswith("Pages:")))
        self.assertGreaterEqual(pages, 2)

        self.step(form, log, "2", timeout=60)
        self.assertEqual(self.s.windows(cls="#32770"), [])
        text, _ = self.printed_since(folder, known, 1)[0]
        self.assertEqual([l.strip() for l in text.splitlines() if l.strip()], ["capital", "TRUE", "no dialog"])

        # "true": the print dialog; cancelled, the text is printed all the same.
        self.s.keys(form, "3")
        dlg = self.dialog_window()
        self.assertEqual(dlg["owner"], form["hwnd"])
        self.s.keys(dlg, "Escape")
        log.wait_for(lambda l: "step 3" in l.traces(), timeout=60, what="step 3")
        text, _ = self.printed_since(folder, known, 1)[0]
        self.assertEqual(text.strip(), "after the dialog")

        # Empty text: still a job, with a blank page.
        self.step(form, log, "4", timeout=60)
        text, info = self.printed_since(folder, known, 1)[0]
        self.assertEqual(text.strip(), "")

    # ---------------------------------------------------------------- the shell

    def test_exec(self):
        d = self.s.work_dir("files_exec_docs")
        notes = d / "my notes.txt"
        notes.write_text("opened by the shell\r\n")
        keys = {
            # The whole text is the thing to open, blanks and all.
            "x": command("velmora.exec", f'"{self.s.to_windows_path(notes)}"'),
            "y": command("velmora.exec", f'"{self.s.to_windows_path(d / "not there.txt")}"'),
        }
        # Windows maps .txt to its text editor; a fresh Wine prefix has the
        # editor's class but not the mapping (the shell answers "no
        # association"), so the scenario adds it for its run.
        self.s.reg("add", r"HKCR\.txt", "/ve", "/d", "txtfile", "/f")
        self.addCleanup(self.s.reg, "delete", r"HKCR\.txt", "/f")
        form, log = self.start("files_exec", keys)

        self.step(form, log, "x")
        # The editor's window is titled after the file once it has read it.
        pad = self.s.wait_window(cls="Notepad", title_has="my notes.txt", timeout=20)
        self.s.close_window(pad["hwnd"])
        self.s.wait_gone(cls="Notepad", timeout=10)

        # The editor had the activation: the user clicks back into the movie.
        ox, oy = self.s.window(form["hwnd"])["client_origin"]
        self.s.mouse_click(ox + 300, oy + 200)
        self.step(form, log, "y")
        time.sleep(1.0)
        self.assertEqual(self.s.windows(cls="#32770"), [])
        self.assertEqual(self.s.windows(cls="TMessageForm"), [])
        self.assertTrue(self.proc.alive())


if __name__ == "__main__":
    unittest.main()
