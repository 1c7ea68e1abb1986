"""Shared steps of the scenarios: packing programs and finding test movies."""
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
