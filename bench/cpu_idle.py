#!/usr/bin/env python3
"""CPU figures under Wine: the runtime's processor time while it plays, for
a minute each, a static looping movie (nothing changes between frames) and
a movie with one small clip moving, both 800 x 600 at 30 frames a second.
Read from the Wine process's /proc stat (user + system time). Prints the
share of one core; never fails on numbers.

  VLM_CPU_SECONDS=N   measure N seconds per movie instead of 60"""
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

SECONDS = float(os.environ.get("VLM_CPU_SECONDS", "60"))


def tag(code, body):
    if len(body) < 63:
        return struct.pack("<H", (code << 6) | len(body)) + body
    return struct.pack("<HI", (code << 6) | 0x3F, len(body)) + body


class Bits:
    def __init__(self):
        self.out, self.acc, self.n = bytearray(), 0, 0

    def ub(self, n, v):
        for i in range(n - 1, -1, -1):
            self.acc = self.acc << 1 | (v >> i & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                self.acc, self.n = 0, 0
        return self

    def sb(self, n, v):
        return self.ub(n, v & ((1 << n) - 1))

    def done(self):
        if self.n:
            self.ub(8 - self.n, 0)
        return bytes(self.out)


def rect(xmin, xmax, ymin, ymax):
    return Bits().ub(5, 17).sb(17, xmin).sb(17, xmax).sb(17, ymin).sb(17, ymax).done()


def square_shape(cid, size, rgb):
    """DefineShape: a filled square of `size` twips."""
    body = struct.pack("<H", cid) + rect(0, size, 0, size)
    body += bytes([1, 0]) + bytes(rgb) + bytes([0])  # one solid fill, no lines
    b = Bits().ub(4, 1).ub(4, 0)
    b.ub(1, 0).ub(5, 0b00101).ub(5, 17).sb(17, 0).sb(17, 0).ub(1, 1)  # move to 0,0, fill1 = 1
    for dx, dy in ((size, 0), (0, size), (-size, 0), (0, -size)):
        b.ub(1, 1).ub(1, 1).ub(4, 15).ub(1, 1).sb(17, dx).sb(17, dy)
    b.ub(6, 0)
    return tag(2, body + b.done())


def place(depth, cid, x, y, move=False):
    m = Bits().ub(1, 0).ub(1, 0).ub(5, 17).sb(17, x).sb(17, y).done()
    flags = 0x04 | (0x01 if move else 0x02)
    body = bytes([flags]) + struct.pack("<H", depth) + (b"" if move else struct.pack("<H", cid)) + m
    return tag(26, body)


def movie(path, moving):
    """800 x 600 at 30 fps: 40 squares over the stage; `moving` adds a
    20-pixel square crossing it over 60 frames, otherwise one frame loops."""
    body = rect(0, 16000, 0, 12000) + struct.pack("<HH", 30 << 8, 60 if moving else 1)
    body += tag(9, bytes((240, 240, 230)))
    body += square_shape(1, 1600, (40, 90, 160)) + square_shape(2, 400, (200, 40, 40))
    for i in range(40):
        body += place(i + 1, 1, (i % 8) * 2000, (i // 8) * 2400)
    if moving:
        for f in range(60):
            body += place(100, 2, f * 250, 5600, move=f > 0)
            body += tag(1, b"")
    else:
        body += tag(1, b"")
    body += tag(0, b"")
    path.write_bytes(b"FWS" + bytes([8]) + struct.pack("<I", 8 + len(body)) + body)


def cpu_seconds(pid):
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def measure(session, exe, title):
    proc = session.start(exe)
    try:
        session.wait_window(title=title, timeout=30)
        time.sleep(2.0)  # past start-up
        c0, t0 = cpu_seconds(proc.pid), time.monotonic()
        time.sleep(SECONDS)
        return (cpu_seconds(proc.pid) - c0) / (time.monotonic() - t0)
    finally:
        proc.kill()
        session.wait_gone(title=title, timeout=10)


def main():
    session = harness.Session.get()
    work = session.work_dir("cpu")
    results = []
    for name, moving in (("static", False), ("moving", True)):
        swf = work / f"{name}.swf"
        movie(swf, moving)
        exe = work / f"{name}.exe"
        subprocess.run([str(session.host_build("vlmpack")), "--runtime", str(session.win_build("velmora.exe")),
                        "--movie", str(swf), "-o", str(exe)], check=True, capture_output=True)
        results.append((name, measure(session, exe, name)))
    for name, share in results:
        label = "a static looping movie" if name == "static" else "one small clip moving"
        print(f"cpu: {label:<24} {share * 100:6.2f} % of a core over {SECONDS:.0f} s")
    session.close()


if __name__ == "__main__":
    main()
