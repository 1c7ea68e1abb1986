"""Shared steps of the scenarios: packing programs and finding test movies."""
import re
import unittest
import subprocess
from pathlib import Path

from harness import Session


def vlmpack(session: Session, *args: str) -> subprocess.CompletedProcess:
    """Runs the packer; raises with its output when it fails."""
    cmd = [str(session.host_build("vlmpack")), *map(str, args)]
    proc = subprocess.run(cmd, capture_output=True, text=True, timeout=120)
    if proc.returncode != 0:
        raise AssertionError(f"vlmpack failed ({proc.returncode}): {' '.join(cmd)}\n{proc.stdout}{proc.stderr}")
    return proc


def pack(session: Session, out: Path, movie: Path = None, runtime: Path = None,
         settings: Path = None, resources: dict = None) -> Path:
    """Packs a program: the runtime (velmora.exe unless given) with a movie."""
    args = ["--runtime", runtime or session.win_build("velmora.exe"),
            "--movie", movie or example_movie(session), "-o", out]
    if settings:
        args += ["--settings", settings]
    for name, path in (resources or {}).items():
        args += ["--resource", f"{name}={path}"]
    vlmpack(session, *args)
    return out


def example_movie(session: Session) -> Path:
    """The bundled example movie (550 x 400), built by swfasm."""
    return session.host_build("examples/hello.swf")


# The settings record as a freshly packed project writes it (34 lines).
SAMPLE_RECORD = [
    "NO", "BT1", "Movie", "SOT0", "FLA", "600", "650", "CEN", "0", "0",
    "HI", "SM0", "LC2", "RC1", "ESC", "TR0", "125", "FI0", "10", "FO0",
    "10", "NO", "KAR0", "SCA0", "", "", "TRC0", "SIT0", "SIT0", "SC1",
    "", "", "LM0", "No",
]


def record(changes=None, length=None) -> bytes:
    """The sample record with some lines changed ({index: text}), optionally
    cut to `length` lines, as the CR LF text the packer stores."""
    lines = list(SAMPLE_RECORD)
    for index, text in (changes or {}).items():
        lines[index] = text
    if length is not None:
        lines = lines[:length]
    return "".join(line + "\r\n" for line in lines).encode("latin-1")


def assemble(session: Session, path: Path, source: str) -> Path:
    """Assembles swfasm source text into the movie `path` (made beside it)."""
    src = path.with_suffix(".swfasm")
    src.write_text(source, encoding="latin-1")
    proc = subprocess.run([str(session.host_build("swfasm")), "-o", str(path), str(src)],
                          capture_output=True, text=True, timeout=60)
    if proc.returncode != 0:
        raise AssertionError(f"swfasm failed: {proc.stderr}")
    return path


def swf_text(text):
    """`text` as a string of swfasm source (quotes and backslashes escaped)."""
    return text.replace("\\", "\\\\").replace('"', '\\"').replace("\r", "\\r").replace("\n", "\\n")


def command(name, args, indent="    "):
    """An action line sending the movie command `name` with `args` as written."""
    return f'{indent}fscommand "{name}", "{swf_text(args)}"'


def key_movie(session: Session, path: Path, first_frame: str, keys: dict, clip_events: str = "") -> Path:
    """A 400 x 300 movie whose first frame runs `first_frame` (swfasm action
    lines) and whose button runs keys[k] when the key k is typed (a single
    character, or a key name such as escape); every key step ends by tracing
    "step k". clip_events: onclip blocks of a clip covering the stage."""
    def key_spec(k):
        return f'"{k}"' if len(k) == 1 else k
    handlers = "".join(
        f'  on key {key_spec(k)} {{\n{body}\n    trace "step {k}"\n  }}\n' for k, body in keys.items())
    clip = ""
    if clip_events:
        clip = f"""sprite 3 {{
  showframe
}}
place 2 char=3 x=0 y=0 {{
{clip_events}
}}
"""
    source = f"""version 8
size 400x300
rate 30
background #FFFFFF
shape 1 {{
  fill #00C000
  rect 0 0 100 60
}}
button 2 {{
  state up,over,down,hit char=1 depth=1
{handlers}}}
actions {{
{first_frame}
  trace "ready"
  stop
}}
place 1 char=2 x=10 y=10
{clip}showframe
"""
    return assemble(session, path, source)


def movie(session: Session, name: str) -> Path:
    """A test movie assembled from tests/e2e/movies/NAME.swfasm."""
    return session.host_build(f"e2e/movies/{name}.swf")


_UNESCAPE = re.compile(r"\\(.)")
_ESCAPES = {"t": "\t", "n": "\n", "r": "\r", "\\": "\\"}


class TraceLog:
    """The player's debug log (VELMORA_TRACE): one entry per line,
    "<ms>\\t<kind>\\t<fields...>"."""

    def __init__(self, session: Session, path: Path):
        self.path = path
        self.windows_path = session.to_windows_path(path)
        if path.exists():
            path.unlink()

    def entries(self):
        if not self.path.exists():
            return []
        out = []
        for line in self.path.read_text(encoding="utf-8", errors="replace").splitlines():
            parts = line.split("\t")
            fields = [_UNESCAPE.sub(lambda m: _ESCAPES.get(m.group(1), m.group(1)), p) for p in parts[2:]]
            out.append((float(parts[0]), parts[1], fields))
        return out

    def traces(self):
        return [f[0] for _, kind, f in self.entries() if kind == "trace"]

    def fscommands(self):
        return [tuple(f) for _, kind, f in self.entries() if kind == "fscommand"]

    def properties(self):
        """Property writes in order, as (name, value)."""
        return [tuple(f) for _, kind, f in self.entries() if kind == "property"]

    def wait_for(self, predicate, timeout=15.0, what="trace log entry"):
        import time
        deadline = time.time() + timeout
        while time.time() < deadline:
            if predicate(self):
                return
            time.sleep(0.05)
        raise AssertionError(f"timed out waiting for {what}; log: {self.entries()}")


def close_program(session: Session, proc, timeout=10):
    """Closes the movie window the way a user would and waits for the
    program to end; ends it by force only when it does not."""
    if proc is not None and proc.alive():
        for w in session.windows(cls="TForm1"):
            session.close_window(w["hwnd"])
        try:
            proc.wait(timeout)
        except Exception:
            proc.kill()
    session.wait_gone(cls="TForm1", timeout=timeout)


class PackedMovieCase(unittest.TestCase):
    """A scenario that packs a test movie with a settings record, starts it
    under Wine with the trace log on, and ends it after each test."""

    @classmethod
    def setUpClass(cls):
        cls.s = Session.get()

    def setUp(self):
        self.proc = None

    def tearDown(self):
        close_program(self.s, self.proc)
        self.proc = None

    def launch(self, name, changes=None, length=None, movie_name="input", cwd=None, expect_error=False,
               movie_path=None, resources=None):
        """Returns the movie window (or, with expect_error, the error box) and
        the trace log. self.dir is the scenario's folder; movie_path, when
        given, is a callable making the movie in that folder."""
        s = self.s
        d = self.dir = s.work_dir(name)
        rec = d / "settings.txt"
        rec.write_bytes(record(changes, length))
        the_movie = movie_path(d) if movie_path else movie(s, movie_name)
        exe = pack(s, d / f"{name}.exe", movie=the_movie, settings=rec, resources=resources)
        log = TraceLog(s, d / "trace.log")
        s.clear_temp("rf*.swf")
        s.clear_temp("runpack.ini")
        self.proc = s.start(exe, cwd=cwd or d, env={"VELMORA_TRACE": log.windows_path})
        if expect_error:
            return s.wait_window(cls="#32770", timeout=20), log
        form = s.wait_window(cls="TForm1", timeout=20)
        self.assertEqual(s.windows(cls="#32770"), [], "no error box")
        return form, log
