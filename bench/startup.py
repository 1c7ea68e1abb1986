#!/usr/bin/env python3
"""Start-up figures under Wine: the time from process start to the main window
on screen for a packed program, beside the same measure for an empty Win32
program, in one run. Prints medians and the ratio; never fails on numbers."""
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
os.environ.setdefault("VLM_E2E_DIR", str(ROOT / "build" / "bench"))

import harness  # noqa: E402

RUNS = int(os.environ.get("VLM_BENCH_RUNS", "7"))


def time_to_window(session, exe, title):
    """Seconds from start to a visible X window with that title."""
    env = session.env
    t0 = time.monotonic()
    proc = session.start(exe)
    try:
        while time.monotonic() - t0 < 30:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"], env=env,
                                   capture_output=True, text=True).stdout.split()
            if found:
                elapsed = time.monotonic() - t0
                subprocess.run(["xdotool", "windowunmap", found[0]], env=env, capture_output=True)
                return elapsed
            time.sleep(0.003)
        raise RuntimeError(f"{exe} showed no window named {title!r}")
    finally:
        proc.kill()
        session.wait_gone(title=title, timeout=10)


def time_to_variables(session, exe, log_path):
    """Milliseconds from process start to the player's Base being set, the
    last step of handing the movie its variables (the trace log's own clock)."""
    if log_path.exists():
        log_path.unlink()
    proc = session.start(exe, env={"VELMORA_TRACE": session.to_windows_path(log_path)})
    try:
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if log_path.exists():
                lines = [l.split("\t") for l in log_path.read_text(errors="replace").splitlines()]
                bases = [float(l[0]) for l in lines if len(l) >= 3 and l[1] == "property" and l[2] == "Base"]
                if len(bases) >= 2:  # the settings' Base, then the variables' one
                    return bases[-1] / 1000.0
            time.sleep(0.01)
        raise RuntimeError("no variables set")
    finally:
        proc.kill()
        session.wait_gone(title="hello", timeout=10)


def main():
    session = harness.Session.get()
    work = session.work_dir("startup")
    exe = work / "hello.exe"
    subprocess.run([str(session.host_build("vlmpack")), "--runtime", str(session.win_build("velmora.exe")),
                    "--movie", str(session.host_build("examples/hello.swf")), "-o", str(exe)], check=True,
                   capture_output=True)
    empty = session.win_build("tests/empty_app.exe")
    # One warm-up each: the first start of a file pays for reading it.
    time_to_window(session, exe, "hello")
    time_to_window(session, empty, "empty")
    packed, plain = [], []
    for _ in range(RUNS):
        packed.append(time_to_window(session, exe, "hello"))
        plain.append(time_to_window(session, empty, "empty"))
    variables = [time_to_variables(session, exe, work / "trace.log") for _ in range(RUNS)]
    p, e = statistics.median(packed), statistics.median(plain)
    v = statistics.median(variables)
    print(f"startup: packed velmora.exe to window   median {p * 1000:7.1f} ms  (min {min(packed) * 1000:.1f}, {RUNS} runs)")
    print(f"startup: empty Win32 program to window  median {e * 1000:7.1f} ms  (min {min(plain) * 1000:.1f}, {RUNS} runs)")
    print(f"startup: ratio packed / empty           {p / e:7.2f}")
    print(f"startup: packed to variables set        median {v * 1000:7.1f} ms  (process clock; includes the 100 ms wait)")
    print(f"startup: ratio variables set / empty    {v / e:7.2f}")
    session.close()


if __name__ == "__main__":
    main()
