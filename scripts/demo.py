#!/usr/bin/env python3
"""Packs the bundled example movie and runs it under Wine.

On a real display (DISPLAY set) the program stays up until you close its
window. Without one it runs on a private Xvfb display for a few seconds. Either
way it prints what happened and saves a screenshot in build/demo/.
"""
import os
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
os.environ.setdefault("VLM_E2E_DIR", str(ROOT / "build" / "demo"))

import harness  # noqa: E402


def open_session(layout):
    display = os.environ.get("DISPLAY")
    if display and not os.environ.get("VLM_DEMO_XVFB"):
        env = harness.wine_env(layout, display)
        facts = harness.prepare_prefix(layout, env)
        facts.update(display=display, prefix=str(layout.prefix))
        print(f"demo: running on your display {display}")
        return harness.Session(layout, facts, owned=False), True
    print("demo: no DISPLAY; running on a private Xvfb display")
    return harness.Session(layout, harness.start_session(layout), owned=True), False


def main():
    layout = harness.Layout()
    out_dir = layout.e2e
    out_dir.mkdir(parents=True, exist_ok=True)
    exe = out_dir / "hello.exe"
    movie = layout.host_build / "examples" / "hello.swf"
    packed = subprocess.run([str(layout.host_build / "vlmpack"), "--runtime", str(layout.win_build / "velmora.exe"),
                             "--movie", str(movie), "-o", str(exe)], capture_output=True, text=True)
    print(packed.stdout.strip() or packed.stderr.strip())
    if packed.returncode != 0:
        return 1

    session, interactive = open_session(layout)
    t0 = time.monotonic()
    proc = session.start(exe, cwd=out_dir)
    try:
        win = session.wait_window(cls="TForm1", timeout=30)
        shown = time.monotonic() - t0
        errors = session.windows(cls="#32770")
        print(f"demo: movie window shown after {shown:.2f} s: class {win['class']}, title {win['title']!r}, "
              f"client {win['client'][0]} x {win['client'][1]}, at {win['rect'][0]},{win['rect'][1]}")
        for box in errors:
            print(f"demo: error box: {session.dialog(box['hwnd'])['texts']}")
        time.sleep(1.0)
        shot = session.screenshot(out_dir / "hello.png")
        print(f"demo: screenshot saved to {shot}")
        if interactive:
            print("demo: close the window to end")
            rc = proc.wait(24 * 3600)
        else:
            session.close_window(win["hwnd"])
            rc = proc.wait(20)
        print(f"demo: program ended with exit code {rc}")
        return 0 if rc == 0 and not errors else 1
    finally:
        if proc.alive():
            proc.kill()
        if not interactive:
            session.close()


if __name__ == "__main__":
    sys.exit(main())
