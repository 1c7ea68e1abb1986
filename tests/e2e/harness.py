"""Runs the Win32 programs under Wine on a private X display for the end-to-end scenarios.

A scenario does::

    from harness import Session
    s = Session.get()
    app = s.start(s.win_build("velmora.exe"))
    form = s.wait_window(cls="TForm1")
    ...

Session.get() attaches to the session that `session.py start` left running (the
CTest fixture), or, when there is none, starts a private one (Xvfb, the shared
prefix, a persistent wineserver) that ends with the test process.

The windows are seen from inside Wine by inspector.exe (tests/e2e/win); its
records are dicts whose handle and style fields ("hwnd", "owner", "parent",
"focus", "style", "exstyle", "xid") are turned into ints here.

Layout under VLM_E2E_DIR: prefix/ (the Wine prefix), session.json, logs/
(stdout and stderr of every program started, Xvfb and wineserver logs),
screenshots/, work/<name>/ (scratch folders of the scenarios).
"""

from __future__ import annotations

import atexit
import contextlib
import fnmatch
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent

# Bumped whenever configure_prefix() changes, so that a kept prefix is configured again.
CONFIG_VERSION = 1
SCREEN = "1024x768x24"
FIRST_DISPLAY = 90
LAST_DISPLAY = 190

# Window styles the scenarios check most often.
WS_CAPTION = 0x00C00000
WS_SYSMENU = 0x00080000
WS_THICKFRAME = 0x00040000
WS_MINIMIZEBOX = 0x00020000
WS_MAXIMIZEBOX = 0x00010000
WS_VISIBLE = 0x10000000
WS_POPUP = 0x80000000
WS_EX_TOPMOST = 0x00000008
WS_EX_TOOLWINDOW = 0x00000080
WS_EX_APPWINDOW = 0x00040000
WS_EX_LAYERED = 0x00080000

_INT_FIELDS = ("hwnd", "owner", "parent", "focus", "style", "exstyle", "xid")


class Layout:
    """The folders the harness works with, from the VLM_* variables CTest sets.

    Without them (a scenario run by hand) they default to build/host, build/win
    and build/host/e2e of the source tree this file is in.
    """

    def __init__(self, environ=None):
        env = os.environ if environ is None else environ
        self.source = Path(env.get("VLM_SOURCE_DIR") or HERE.parent.parent).absolute()
        self.host_build = Path(env.get("VLM_HOST_BUILD_DIR") or self.source / "build" / "host").absolute()
        self.win_build = Path(env.get("VLM_WIN_BUILD_DIR") or self.source / "build" / "win").absolute()
        self.e2e = Path(env.get("VLM_E2E_DIR") or self.host_build / "e2e").absolute()
        self.prefix = self.e2e / "prefix"
        self.session_file = self.e2e / "session.json"
        self.logs = self.e2e / "logs"
        self.screenshots = self.e2e / "screenshots"
        self.work = self.e2e / "work"


def _say(text):
    print(f"harness: {text}", file=sys.stderr, flush=True)


# ------------------------------------------------------------------ processes


def _proc_stat(pid):
    """(state, pgid) of a process, or None when there is no such process."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            data = f.read().decode("ascii", "replace")
    except OSError:
        return None
    # The command name is in parentheses and may itself hold spaces or ')'.
    fields = data[data.rindex(")") + 2:].split()
    return fields[0], int(fields[2])


def pid_alive(pid, name_part=None):
    """Whether `pid` runs (a zombie does not) and, given `name_part`, its command line has it."""
    if not pid:
        return False
    stat = _proc_stat(pid)
    if stat is None or stat[0] == "Z":
        return False
    if name_part is None:
        return True
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return name_part.encode() in f.read()
    except OSError:
        return False


def group_members(pgid):
    """The live (not zombie) processes of process group `pgid`."""
    out = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            stat = _proc_stat(entry)
            if stat and stat[1] == pgid and stat[0] != "Z":
                out.append(int(entry))
    return out


def end_group(pgid, timeout=5.0):
    """Kills process group `pgid` (one we started, by its id) and waits until it is gone.

    Zombies are not waited for: a Wine process's children are reaped by nobody
    in a container whose init does not reap.
    """
    deadline = time.monotonic() + timeout
    while group_members(pgid):
        try:
            os.killpg(pgid, signal.SIGKILL)
        except ProcessLookupError:
            break
        if time.monotonic() > deadline:
            raise RuntimeError(f"process group {pgid} did not end: {group_members(pgid)}")
        time.sleep(0.05)


def _open_log(path):
    path.parent.mkdir(parents=True, exist_ok=True)
    return open(path, "wb")


# ------------------------------------------------------------------ the session machinery


def wine_env(layout, display, base=None):
    env = dict(os.environ if base is None else base)
    env.update(
        WINEPREFIX=str(layout.prefix),
        WINEARCH="win32",
        DISPLAY=display,
        # VLM_WINEDEBUG=+relay,... turns Wine's tracing on for a debugging run.
        WINEDEBUG=os.environ.get("VLM_WINEDEBUG", "-all"),
        # No Mono/Gecko install dialogs, and no menu entries or file
        # associations written into the home folder.
        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d",
    )
    for name in ("WAYLAND_DISPLAY", "WINELOADER", "WINESERVER", "WINEDLLPATH"):
        env.pop(name, None)
    return env


def _run_logged(cmd, env, log, timeout, cwd=None):
    """Runs a set-up command with output appended to `log`; its exit code."""
    with open(log, "ab") as out:
        out.write(f"$ {' '.join(map(str, cmd))}\n".encode())
        out.flush()
        p = subprocess.Popen(cmd, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                             start_new_session=True)
        try:
            return p.wait(timeout)
        except subprocess.TimeoutExpired:
            end_group(p.pid)
            p.wait()
            raise RuntimeError(f"{cmd} did not finish in {timeout} s; see {log}") from None


def _display_free(n):
    lock = Path(f"/tmp/.X{n}-lock")
    if not lock.exists():
        return not Path(f"/tmp/.X11-unix/X{n}").exists()
    try:
        pid = int(lock.read_text().strip())
    except (OSError, ValueError):
        return False
    # A lock left by a dead server: Xvfb takes the number over by itself.
    return not pid_alive(pid)


# Xvfb processes started by this process, by pid, to be reaped when stopped.
_xvfb_children = {}


def start_xvfb(layout):
    """Starts Xvfb on the first free display from :90; returns (display, pid)."""
    log = layout.logs / "xvfb.log"
    layout.logs.mkdir(parents=True, exist_ok=True)
    for n in range(FIRST_DISPLAY, LAST_DISPLAY):
        if not _display_free(n):
            continue
        with open(log, "ab") as out:
            xvfb = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", SCREEN, "-nolisten", "tcp"],
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=out, start_new_session=True)
        socket = Path(f"/tmp/.X11-unix/X{n}")
        deadline = time.monotonic() + 10
        while xvfb.poll() is None and time.monotonic() < deadline:
            if socket.exists():
                lock = Path(f"/tmp/.X{n}-lock")
                try:
                    ours = int(lock.read_text().strip()) == xvfb.pid
                except (OSError, ValueError):
                    ours = False
                if ours:
                    _xvfb_children[xvfb.pid] = xvfb
                    return f":{n}", xvfb.pid
            time.sleep(0.05)
        # Lost a race for the number, or it never came up: try the next one.
        if xvfb.poll() is None:
            xvfb.kill()
        xvfb.wait()
    raise RuntimeError(f"no free X display in :{FIRST_DISPLAY}..:{LAST_DISPLAY - 1}; see {log}")


def windows_to_unix(prefix, path):
    """C:\\... and Z:\\... (the drives a fresh prefix has) to a Unix path."""
    drive, rest = path[:2].upper(), path[2:].replace("\\", "/").lstrip("/")
    if drive == "C:":
        return Path(prefix) / "drive_c" / rest
    if drive == "Z:":
        return Path("/") / rest
    raise ValueError(f"no Unix path for {path!r}")


def unix_to_windows(prefix, path):
    """The Windows path of a Unix path: C:\\ inside the prefix's drive_c, Z:\\ elsewhere."""
    p = Path(os.path.abspath(path))
    drive_c = Path(prefix) / "drive_c"
    try:
        rel = p.relative_to(drive_c)
        return "C:\\" + "\\".join(rel.parts)
    except ValueError:
        return "Z:" + str(p).replace("/", "\\")


def replace_home_links(prefix):
    """Turns the shell folders Wine links into the real home folder into plain folders."""
    users = Path(prefix) / "drive_c" / "users"
    if not users.is_dir():
        return
    for user in users.iterdir():
        if not user.is_dir() or user.is_symlink():
            continue
        for entry in user.iterdir():
            if entry.is_symlink():
                entry.unlink()
                entry.mkdir()


_PREFIX_REG = r"""REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000
"""
# Managed=N: with no window manager on the display Wine draws the frames itself
# and does not wait ~2 s for a window manager on every close.
# ShowCrashDialog=0: a crash prints a backtrace to stderr instead of leaving a
# modal dialog that would hang the run.


def prepare_prefix(layout, env):
    """Boots the prefix once and configures it; returns the facts kept in its marker.

    The marker (prefix/.vlm-ready) says it was booted and configured with
    CONFIG_VERSION; a prefix with a current marker is used as it is. No
    wineserver of this prefix may run when this is called.
    """
    marker = layout.prefix / ".vlm-ready"
    try:
        facts = json.loads(marker.read_text())
        if facts.get("config") == CONFIG_VERSION:
            return facts
    except (OSError, ValueError):
        pass
    log = layout.logs / "prefix.log"
    facts = {"config": CONFIG_VERSION}
    if not (layout.prefix / "system.reg").exists():
        layout.prefix.parent.mkdir(parents=True, exist_ok=True)
        _say(f"booting a new Wine prefix in {layout.prefix} (about 20 s)")
        t0 = time.monotonic()
        if _run_logged(["wine", "wineboot", "--init"], env, log, 300) != 0:
            raise RuntimeError(f"wineboot failed; see {log}")
        _run_logged(["wineserver", "-w"], env, log, 300)
        facts["boot_seconds"] = round(time.monotonic() - t0, 1)
    reg = layout.prefix / "vlm-prefix.reg"
    reg.write_text(_PREFIX_REG.replace("\n", "\r\n"))
    if _run_logged(["wine", "reg", "import", unix_to_windows(layout.prefix, reg)], env, log, 120) != 0:
        raise RuntimeError(f"reg import failed; see {log}")
    out = layout.logs / "prefix-temp.txt"
    with open(out, "wb") as f:
        subprocess.run(["wine", "cmd", "/c", "echo %TEMP%"], env=env, stdin=subprocess.DEVNULL, stdout=f,
                       stderr=subprocess.DEVNULL, start_new_session=True, timeout=120)
    temp = out.read_text(errors="replace").strip().splitlines()[-1].strip()
    if not re.match(r"^[A-Za-z]:\\", temp):
        raise RuntimeError(f"unexpected %TEMP% {temp!r}")
    facts["temp"] = temp
    # The registry reaches the disk when the server ends.
    _run_logged(["wineserver", "-w"], env, log, 120)
    replace_home_links(layout.prefix)
    marker.write_text(json.dumps(facts, indent=1) + "\n")
    return facts


def _clear_folder(path):
    if path.is_dir():
        shutil.rmtree(path, ignore_errors=True)
    path.mkdir(parents=True, exist_ok=True)


def start_wine(layout, env):
    """Starts the persistent wineserver of the prefix and the processes every program needs."""
    log = layout.logs / "wineserver.log"
    with open(log, "ab") as out:
        # Through a shell that leaves it behind, so that no Popen of ours waits
        # on a server that outlives this process.
        subprocess.run(["sh", "-c", '"$@" &', "sh", "wineserver", "-p"], env=env, stdin=subprocess.DEVNULL,
                       stdout=out, stderr=out, start_new_session=True, check=True, timeout=30)
    # The first process of a server starts the Windows services, and the first
    # one that looks at the desktop starts the desktop process (explorer.exe
    # /desktop) in its own process group. Start both here, in groups of their
    # own, so that they never belong to a scenario's group (ended with it).
    warmup = layout.logs / "warmup.log"
    if _run_logged(["wine", "cmd", "/c", "exit"], env, warmup, 120) != 0:
        raise RuntimeError(f"the first Wine process failed; see {warmup}")
    inspector = layout.win_build / "tests" / "inspector.exe"
    if inspector.exists():
        if _run_logged(["wine", str(inspector), "find", "--all"], env, warmup, 120) != 0:
            raise RuntimeError(f"inspector.exe found no window at all; see {warmup}")
    else:
        _say(f"{inspector} is missing: the desktop process will start with the first scenario")


# ------------------------------------------------------------------ the printer

# The print queue the scenarios print on: CUPS with the cups-pdf backend, whose
# jobs land as PDF files in the printing user's home folder (PDF/).
PRINT_QUEUE = "PDF"
PRINT_QUEUE_PPD = "lsb/usr/cups-pdf/CUPS-PDF_opt.ppd"


def _cups_running():
    try:
        out = subprocess.run(["lpstat", "-r"], capture_output=True, text=True, timeout=10).stdout
    except (OSError, subprocess.TimeoutExpired):
        return False
    return "is running" in out and "not running" not in out


def start_cups(layout):
    """Makes the PDF print queue available and the default printer.

    Starts `cupsd -f` (in a session of its own, output in logs/cupsd.log) when
    no scheduler answers; returns its pid, or None when one was running already
    (not ours to end) or CUPS and the cups-pdf backend are not installed (the
    print scenarios then skip).
    """
    if not (shutil.which("cupsd") and shutil.which("lpadmin") and Path("/usr/lib/cups/backend/cups-pdf").exists()):
        return None
    pid = None
    if not _cups_running():
        log = layout.logs / "cupsd.log"
        with open(log, "ab") as out:
            cupsd = subprocess.Popen(["cupsd", "-f"], stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                                     start_new_session=True)
        pid = cupsd.pid
        deadline = time.monotonic() + 15
        while not _cups_running():
            if cupsd.poll() is not None or time.monotonic() > deadline:
                _stop_pid(pid, "cupsd")
                _say(f"cupsd did not come up; see {log}")
                return None
            time.sleep(0.1)
    queue = subprocess.run(["lpstat", "-p", PRINT_QUEUE], capture_output=True, text=True, timeout=10)
    log = layout.logs / "cups-setup.log"
    if queue.returncode != 0:
        _run_logged(["lpadmin", "-p", PRINT_QUEUE, "-v", "cups-pdf:/", "-E", "-m", PRINT_QUEUE_PPD], None, log, 60)
    _run_logged(["lpadmin", "-d", PRINT_QUEUE], None, log, 60)
    return pid


def print_queue_ready():
    """Whether the PDF queue exists and is the default destination."""
    if not shutil.which("lpstat") or not _cups_running():
        return False
    out = subprocess.run(["lpstat", "-d"], capture_output=True, text=True, timeout=10).stdout
    return out.strip().endswith(": " + PRINT_QUEUE)


def printed_pdf_folder():
    """Where cups-pdf puts the jobs of this user."""
    return Path.home() / "PDF"


def start_session(layout):
    """Starts Xvfb and a persistent wineserver on the prepared prefix; returns the session facts.

    Leaves both running in their own sessions with their output in log files
    (nothing holds the caller's stdout, so CTest does not wait on them).
    """
    layout.e2e.mkdir(parents=True, exist_ok=True)
    _clear_folder(layout.logs)
    _clear_folder(layout.screenshots)
    t0 = time.monotonic()
    display, xvfb_pid = start_xvfb(layout)
    cupsd_pid = None
    try:
        env = wine_env(layout, display)
        # A server left by an earlier run must not take part in booting.
        subprocess.run(["wineserver", "-k"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        t_prefix = time.monotonic()
        facts = prepare_prefix(layout, env)
        prefix_seconds = round(time.monotonic() - t_prefix, 1)
        # Wine may link the shell folders again when it updates the prefix.
        replace_home_links(layout.prefix)
        # Before Wine: its programs look for printers when they start.
        cupsd_pid = start_cups(layout)
        start_wine(layout, env)
    except BaseException:
        _stop_wine(layout, display)
        _stop_pid(xvfb_pid)
        if cupsd_pid:
            _stop_pid(cupsd_pid, "cupsd")
        raise
    return {
        "display": display,
        "xvfb_pid": xvfb_pid,
        # The print scheduler this session started (None: not ours, or none).
        "cupsd_pid": cupsd_pid,
        "prefix": str(layout.prefix),
        "temp": facts["temp"],
        "started": time.time(),
        "start_seconds": round(time.monotonic() - t0, 1),
        # Time spent booting/configuring the prefix in this start (0 when it was ready).
        "prefix_seconds": prefix_seconds,
    }


def _stop_wine(layout, display):
    env = wine_env(layout, display)
    try:
        subprocess.run(["wineserver", "-k"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=30)
        subprocess.run(["wineserver", "-w"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=30)
    except subprocess.TimeoutExpired:
        _say("wineserver did not end in time")


def _stop_pid(pid, name_part="Xvfb"):
    child = _xvfb_children.pop(pid, None)
    if pid_alive(pid, name_part):
        os.kill(pid, signal.SIGTERM)
        deadline = time.monotonic() + 5
        while pid_alive(pid) and time.monotonic() < deadline:
            time.sleep(0.05)
        if pid_alive(pid):
            os.kill(pid, signal.SIGKILL)
    if child is not None:
        child.wait(5)


def stop_session(layout, facts):
    """Ends the wineserver of the prefix (with everything Wine runs in it), the Xvfb and the
    print scheduler when the session started it."""
    _stop_wine(layout, facts.get("display", ":0"))
    _stop_pid(facts.get("xvfb_pid"))
    if facts.get("cupsd_pid"):
        _stop_pid(facts["cupsd_pid"], "cupsd")


def session_live(facts):
    """Whether the Xvfb a session file names still runs."""
    display = facts.get("display", "")
    return (pid_alive(facts.get("xvfb_pid"), "Xvfb")
            and Path(f"/tmp/.X11-unix/X{display.lstrip(':')}").exists())


def read_session_file(layout):
    try:
        return json.loads(layout.session_file.read_text())
    except (OSError, ValueError):
        return None


# ------------------------------------------------------------------ images


class RGBImage:
    """An 8-bit RGB picture (read from any format ImageMagick reads)."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    @classmethod
    def load(cls, path):
        ppm = subprocess.run([_convert(), str(path), "-alpha", "off", "-depth", "8", "ppm:-"],
                             capture_output=True, check=True, timeout=60).stdout
        # P6 header: magic, width, height, maxval, each after whitespace.
        m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", ppm)
        if not m or m.group(3) != b"255":
            raise ValueError(f"unexpected image data from convert for {path}")
        width, height = int(m.group(1)), int(m.group(2))
        data = ppm[m.end():m.end() + width * height * 3]
        if len(data) != width * height * 3:
            raise ValueError(f"short image data for {path}")
        return cls(width, height, data)

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError(f"({x}, {y}) is outside {self.width}x{self.height}")
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])


def _convert():
    found = shutil.which("convert")
    if not found:
        raise RuntimeError("ImageMagick's convert is not installed")
    return found


# ------------------------------------------------------------------ processes of a scenario


class Proc:
    """A program started with Session.start(): `wine EXE ARGS` in a process group of its own.

    The Unix `wine` process lives as long as the Windows program and exits with
    its exit code.
    """

    def __init__(self, popen, args, stdout_path, stderr_path):
        self._popen = popen
        self.args = args
        self.pid = popen.pid
        self.stdout_path = stdout_path
        self.stderr_path = stderr_path

    def wait(self, timeout):
        """The program's exit code; raises subprocess.TimeoutExpired when it runs on."""
        return self._popen.wait(timeout)

    def alive(self):
        return self._popen.poll() is None

    @property
    def returncode(self):
        return self._popen.poll()

    def kill(self):
        """Ends the process group we started (the program and anything it started)."""
        end_group(self.pid)
        self._popen.wait()
        # Let wineserver see the closed connections and destroy the windows.
        time.sleep(0.2)

    def stdout(self):
        return self.stdout_path.read_text(errors="replace")

    def stderr(self):
        return self.stderr_path.read_text(errors="replace")

    def __repr__(self):
        return f"<Proc {self.pid} {self.args!r} {'running' if self.alive() else self.returncode}>"


class Session:
    _current = None

    def __init__(self, layout, facts, owned):
        self.layout = layout
        self.facts = facts
        self.owned = owned
        self.display = facts["display"]
        self.prefix = Path(facts["prefix"])
        self.env = wine_env(layout, self.display)
        self._procs = []
        self._count = 0
        self._images = {}
        self._used_virtual_desktop = False
        # The desktop inspector calls look at (None: the default one); see on_desktop().
        self.desktop = None
        self.closed = False

    @classmethod
    def get(cls):
        """The session of this test process, attached or started on first use."""
        if cls._current is None or cls._current.closed:
            layout = Layout()
            facts = read_session_file(layout)
            if facts and session_live(facts):
                session = cls(layout, facts, owned=False)
            else:
                _say("no running session; starting a private one")
                session = cls(layout, start_session(layout), owned=True)
                _say(f"private session on {session.display}")
            atexit.register(session.close)
            cls._current = session
        return cls._current

    # -------------------------------------------------------------- paths

    def win_build(self, rel):
        return self.layout.win_build / rel

    def host_build(self, rel):
        return self.layout.host_build / rel

    def work_dir(self, name):
        """A fresh empty folder VLM_E2E_DIR/work/<name>."""
        path = self.layout.work / name
        if path.exists():
            shutil.rmtree(path)
        path.mkdir(parents=True)
        return path

    def to_windows_path(self, path):
        """C:\\... inside the prefix's drive_c, Z:\\... elsewhere (the rule winepath follows)."""
        return unix_to_windows(self.prefix, path)

    def to_unix_path(self, path):
        return windows_to_unix(self.prefix, path)

    def temp_dir(self):
        """The Wine user's %TEMP% folder, as a Unix path."""
        return windows_to_unix(self.prefix, self.facts["temp"])

    def clear_temp(self, pattern="*"):
        """Deletes the files and folders in %TEMP% whose names match `pattern`."""
        temp = self.temp_dir()
        temp.mkdir(parents=True, exist_ok=True)
        for entry in temp.iterdir():
            if fnmatch.fnmatch(entry.name, pattern):
                if entry.is_dir() and not entry.is_symlink():
                    shutil.rmtree(entry)
                else:
                    entry.unlink()

    # -------------------------------------------------------------- programs

    def _launch(self, exe, args, cwd, env, log_stem):
        exe = str(exe)
        if "/" in exe:
            exe = os.path.abspath(exe)
            if cwd is None:
                # As a double click in Explorer: the program's own folder.
                cwd = os.path.dirname(exe)
        cmd = ["wine", exe, *map(str, args)]
        if Path(exe.replace("\\", "/")).stem.lower() == "explorer" and any(
                str(a).lower().startswith("/desktop=") for a in args):
            self._used_virtual_desktop = True
        full_env = dict(self.env)
        if env:
            full_env.update(env)
        self._count += 1
        stem = f"{os.getpid()}-{self._count:03d}-{Path(exe.replace(chr(92), '/')).stem}"
        if log_stem is None:
            out_path, err_path = self.layout.logs / f"{stem}.out", self.layout.logs / f"{stem}.err"
        else:
            out_path, err_path = log_stem.with_suffix(".out"), log_stem.with_suffix(".err")
        with _open_log(out_path) as out, _open_log(err_path) as err:
            popen = subprocess.Popen(cmd, cwd=cwd or self.layout.e2e, env=full_env, stdin=subprocess.DEVNULL,
                                     stdout=out, stderr=err, start_new_session=True)
        proc = Proc(popen, cmd, out_path, err_path)
        self._procs.append(proc)
        return proc

    def start(self, exe, *args, cwd=None, env=None):
        """Starts `wine exe args` in the background; output goes to VLM_E2E_DIR/logs.

        `exe` is a path (a str with a '/' or a Path) or the name of a program Wine
        ships (notepad, regedit, cmd). Arguments are passed as they are: give
        Windows paths with to_windows_path().
        """
        return self._launch(exe, args, cwd, env, None)

    def start_on_virtual_desktop(self, exe, *args, name="vlm", size=(1024, 768), cwd=None, env=None):
        """Starts a program on a Wine virtual desktop NAME of `size` (a desktop that,
        unlike plain Xvfb, accepts display-mode changes).

        Look at its windows inside `with s.on_desktop(name):`. The returned Proc is
        explorer.exe's: it ends a moment after the last program on the desktop and
        exits with 0 whatever the program's exit code. Wine keeps the virtual
        desktop's screen size for the default desktop too: close() restarts Wine
        for the next scenario (restart_wine() does it at once).
        """
        if isinstance(exe, Path) or "/" in str(exe):
            if cwd is None:
                cwd = os.path.dirname(os.path.abspath(exe))
            exe = self.to_windows_path(exe)
        return self.start("explorer", f"/desktop={name},{size[0]}x{size[1]}", exe, *args, cwd=cwd, env=env)

    @contextlib.contextmanager
    def on_desktop(self, name):
        """Inspector calls inside the block look at the windows of desktop `name`."""
        saved, self.desktop = self.desktop, name
        try:
            yield self
        finally:
            self.desktop = saved

    def restart_wine(self):
        """Ends every Windows program of the prefix and starts the wineserver afresh.

        This is how Wine forgets state it shares across the prefix, such as the
        screen size a virtual desktop left behind.
        """
        for proc in self._procs:
            proc.kill()
        self._procs.clear()
        _stop_wine(self.layout, self.display)
        start_wine(self.layout, self.env)
        self._used_virtual_desktop = False

    def run(self, exe, *args, cwd=None, env=None, timeout=60, _log_stem=None):
        """Runs `wine exe args` to its end; its output is captured (and kept in the logs).

        On timeout the process group is ended and subprocess.TimeoutExpired raised.
        """
        proc = self._launch(exe, args, cwd, env, _log_stem)
        try:
            code = proc.wait(timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            raise subprocess.TimeoutExpired(proc.args, timeout, proc.stdout(), proc.stderr()) from None
        finally:
            self._procs.remove(proc)
        return subprocess.CompletedProcess(proc.args, code, proc.stdout(), proc.stderr())

    # -------------------------------------------------------------- the inspector

    def inspector_path(self):
        path = self.win_build("tests/inspector.exe")
        if not path.exists():
            raise FileNotFoundError(f"{path} is missing: build the win tree (target inspector) first")
        return path

    def inspect_rc(self, *args, timeout=20):
        """Runs inspector.exe; (exit code, records). Exit code 2 (usage) raises ValueError."""
        if self.desktop:
            args = ("--desktop", self.desktop, *args)
        with tempfile.TemporaryDirectory(prefix="inspect-", dir=self.layout.e2e) as tmp:
            result = self.run(self.inspector_path(), *args, timeout=timeout, _log_stem=Path(tmp) / "inspector")
        if result.returncode not in (0, 1):
            raise ValueError(f"inspector {' '.join(map(str, args))}: exit {result.returncode}: "
                             f"{result.stderr.strip()}")
        records = [_decode_record(line) for line in result.stdout.splitlines() if line.strip()]
        return result.returncode, records

    def inspect(self, *args, timeout=20):
        """The records inspector.exe prints (an empty list when it found nothing)."""
        return self.inspect_rc(*args, timeout=timeout)[1]

    @staticmethod
    def _filter(cls=None, title=None, title_has=None, exe=None, all=False):
        args = []
        for option, value in (("--class", cls), ("--title", title), ("--title-has", title_has), ("--exe", exe)):
            if value is not None:
                args += [option, value]
        if all:
            args.append("--all")
        return args

    def windows(self, cls=None, title=None, all=False, *, title_has=None, exe=None):
        """Top-level windows that match; visible ones unless all=True."""
        return self.inspect("find", *self._filter(cls, title, title_has, exe, all))

    def describe_windows(self):
        """All top-level windows, one line each, for failure messages."""
        lines = []
        for w in self.inspect("find", "--all"):
            lines.append(f"  {w['hwnd']:#x} {w['class']!r} {w['title']!r} exe={w['exe']} "
                         f"visible={w['visible']} rect={w['rect']}")
        return "\n".join(lines) or "  (none)"

    def wait_window(self, cls=None, title=None, timeout=10.0, *, title_has=None, exe=None, all=False):
        """The first matching visible window once one exists; AssertionError on timeout."""
        args = self._filter(cls, title, title_has, exe, all)
        code, found = self.inspect_rc("wait", *args, "--timeout", int(timeout * 1000), timeout=timeout + 20)
        if code != 0 or not found:
            raise AssertionError(f"no window {' '.join(args)} within {timeout} s; windows now:\n"
                                 f"{self.describe_windows()}")
        return found[0]

    def wait_gone(self, cls=None, title=None, timeout=10.0, *, title_has=None, exe=None, all=False):
        """Returns once no matching window exists; AssertionError on timeout."""
        args = self._filter(cls, title, title_has, exe, all)
        code, left = self.inspect_rc("wait", "--gone", *args, "--timeout", int(timeout * 1000),
                                     timeout=timeout + 20)
        if code != 0:
            names = ", ".join(f"{w['hwnd']:#x} {w['class']!r} {w['title']!r}" for w in left)
            raise AssertionError(f"windows {' '.join(args)} still there after {timeout} s: {names}")

    def window(self, hwnd):
        """The record of one window (top-level or child), or None when it does not exist."""
        found = self.inspect("info", _hex(hwnd))
        return found[0] if found else None

    def children(self, hwnd):
        return self.inspect("children", _hex(hwnd))

    def dialog(self, hwnd):
        """{"title", "texts": [static texts], "buttons": [captions]} of a dialog."""
        found = self.inspect("dialog", _hex(hwnd))
        if not found:
            raise AssertionError(f"no window {hwnd:#x}")
        return found[0]

    def click(self, hwnd, caption, bm_click=False):
        """Presses the button `caption` of window `hwnd`; AssertionError if absent or disabled."""
        args = ["click", "--bm"] if bm_click else ["click"]
        code, found = self.inspect_rc(*args, _hex(hwnd), caption)
        if code != 0:
            state = "disabled" if found else "not found"
            raise AssertionError(f"button {caption!r} of {hwnd:#x} {state}; dialog: {self.inspect('dialog', _hex(hwnd))}")
        return found[0]

    def post(self, hwnd, msg, wparam=0, lparam=0):
        code = self.inspect_rc("post", _hex(hwnd), msg, wparam, lparam)[0]
        if code != 0:
            raise AssertionError(f"could not post {msg} to {hwnd:#x}")

    def send(self, hwnd, msg, wparam=0, lparam=0, timeout=20):
        """SendMessage (5 s limit inside); the result."""
        code, found = self.inspect_rc("send", _hex(hwnd), msg, wparam, lparam, timeout=timeout)
        if code != 0:
            raise AssertionError(f"{hwnd:#x} did not answer {msg}")
        return found[0]["result"]

    def close_window(self, hwnd):
        """Posts WM_CLOSE."""
        self.post(hwnd, "WM_CLOSE")

    def foreground(self, hwnd=None):
        """Without hwnd: the foreground window's record (None if none). With hwnd: makes it the
        foreground window and returns whether that worked."""
        if hwnd is None:
            found = self.inspect("foreground")
            return found[0] if found else None
        return self.inspect_rc("foreground", _hex(hwnd))[0] == 0

    def screen(self):
        """{"w", "h", "bpp", "hz", "work"} of the Windows screen."""
        return self.inspect("screen")[0]

    # -------------------------------------------------------------- X side

    def xdotool(self, *args):
        result = subprocess.run(["xdotool", *map(str, args)], env=self.env, capture_output=True, text=True,
                                timeout=30)
        if result.returncode != 0:
            raise RuntimeError(f"xdotool {' '.join(map(str, args))}: {result.stderr.strip()}")
        return result.stdout.strip()

    def focus(self, window):
        """Gives keyboard focus to a window record's (or X id's) X window."""
        xid = window["xid"] if isinstance(window, dict) else window
        if not xid:
            raise AssertionError(f"window has no X window: {window}")
        self.xdotool("windowfocus", "--sync", xid)

    def keys(self, window, *keys):
        """Focuses the window, then presses the xdotool key names (Return, ctrl+o, ...)."""
        self.focus(window)
        self.xdotool("key", "--delay", 50, *keys)

    def type_text(self, window, text):
        self.focus(window)
        self.xdotool("type", "--delay", 30, text)

    def mouse_click(self, x, y, button=1):
        """Moves to screen point (x, y) and clicks; the pause keeps X from merging the steps."""
        self.xdotool("mousemove", "--sync", x, y)
        time.sleep(0.1)
        self.xdotool("click", button)
        time.sleep(0.1)

    def screenshot(self, path):
        """Saves the whole display; a relative path lands in VLM_E2E_DIR/screenshots."""
        path = Path(path)
        if not path.is_absolute():
            path = self.layout.screenshots / path
        path.parent.mkdir(parents=True, exist_ok=True)
        subprocess.run(["import", "-display", self.display, "-window", "root", str(path)], env=self.env,
                       check=True, capture_output=True, timeout=60)
        self._images.pop(str(path), None)
        return path

    def image(self, path):
        key = str(path)
        if key not in self._images:
            self._images[key] = RGBImage.load(path)
        return self._images[key]

    def pixel(self, png_path, x, y):
        """(r, g, b) at (x, y) of a picture."""
        return self.image(png_path).pixel(x, y)

    # -------------------------------------------------------------- registry

    def reg(self, *args):
        """Runs Wine's reg.exe; raises when it fails."""
        result = self.run("reg", *args, timeout=60)
        if result.returncode != 0:
            raise RuntimeError(f"reg {' '.join(args)}: {result.stdout.strip()} {result.stderr.strip()}")
        return result.stdout

    def set_app_version(self, exe_name, version):
        """The Windows version Wine reports to `exe_name` (winxp, win2k, win98, vista, win10 ...);
        None removes the setting."""
        key = f"HKCU\\Software\\Wine\\AppDefaults\\{exe_name}"
        if version is None:
            result = self.run("reg", "delete", key, "/v", "Version", "/f", timeout=60)
            # Deleting what is not there is fine.
            return result.returncode == 0
        self.reg("add", key, "/v", "Version", "/d", version, "/f")
        return True

    # -------------------------------------------------------------- end

    def close(self):
        """Ends the programs this session started and, for a private session, Wine and Xvfb."""
        if self.closed:
            return
        self.closed = True
        for proc in self._procs:
            if group_members(proc.pid):
                proc.kill()
            proc.alive()  # reaps one that ended unwaited
        self._procs.clear()
        if self.owned:
            stop_session(self.layout, self.facts)
        elif self._used_virtual_desktop:
            self.restart_wine()
        if Session._current is self:
            Session._current = None


def _hex(hwnd):
    return hex(hwnd) if isinstance(hwnd, int) else str(hwnd)


def _decode_record(line):
    record = json.loads(line)
    for key in _INT_FIELDS:
        if isinstance(record.get(key), str):
            record[key] = int(record[key], 16)
    layered = record.get("layered")
    if isinstance(layered, dict) and isinstance(layered.get("key"), str):
        layered["key"] = int(layered["key"], 16)
    return record
