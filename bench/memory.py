#!/usr/bin/env python3
"""Memory figure: the runtime's private memory while it plays a 1 MB movie
under Wine, beside the empty Win32 program. Read from the Wine process's
/proc status (RssAnon: private resident memory)."""
import os
import struct
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
os.environ.setdefault("VLM_E2E_DIR", str(ROOT / "build" / "bench"))

import harness  # noqa: E402


def tag(code, body):
    if len(body) < 63:
        return struct.pack("<H", (code << 6) | len(body)) + body
    return struct.pack("<HI", (code << 6) | 0x3F, len(body)) + body


def big_movie(path, size):
    """A 550 x 400 movie of about `size` bytes: a background, a 1 MB binary
    data block (carried but not drawn) and one frame."""
    rect = bytes.fromhex("7800055F00000FA000")
    body = rect + struct.pack("<HH", 24 << 8, 1)
    body += tag(9, bytes((30, 60, 90)))
    body += tag(87, struct.pack("<HI", 1, 0) + os.urandom(size))
    body += tag(1, b"") + tag(0, b"")
    path.write_bytes(b"FWS" + bytes([8]) + struct.pack("<I", 8 + len(body)) + body)


def rss_anon_kb(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("RssAnon:"):
            return int(line.split()[1])
    return 0


def measure(session, exe, title):
    proc = session.start(exe)
    try:
        session.wait_window(title=title, timeout=30)
        time.sleep(2.0)  # let it play a while
        return rss_anon_kb(proc.pid)
    finally:
        proc.kill()
        session.wait_gone(title=title, timeout=10)


def main():
    session = harness.Session.get()
    work = session.work_dir("memory")
    movie = work / "big.swf"
    big_movie(movie, 1024 * 1024)
    exe = work / "big.exe"
    subprocess.run([str(session.host_build("vlmpack")), "--runtime", str(session.win_build("velmora.exe")),
                    "--movie", str(movie), "-o", str(exe)], check=True, capture_output=True)
    packed = measure(session, exe, "big")
    empty = measure(session, session.win_build("tests/empty_app.exe"), "empty")
    print(f"memory: runtime playing a {movie.stat().st_size / 1048576:.1f} MB movie  private {packed / 1024:6.1f} MB")
    print(f"memory: empty Win32 program                   private {empty / 1024:6.1f} MB")
    print(f"memory: difference                            {(packed - empty) / 1024:6.1f} MB")
    session.close()


if __name__ == "__main__":
    main()
