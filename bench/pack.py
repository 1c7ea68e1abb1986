#!/usr/bin/env python3
"""Packing figures: vlmpack's time and output size for a 10 MB movie."""
import os
import statistics
import subprocess
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
HOST = Path(os.environ.get("VLM_HOST_BUILD_DIR", ROOT / "build" / "host"))
WIN = Path(os.environ.get("VLM_WIN_BUILD_DIR", ROOT / "build" / "win"))


def main():
    size = 10 * 1024 * 1024
    with tempfile.TemporaryDirectory() as tmp:
        movie = Path(tmp) / "big.swf"
        header = b"FWS\x08" + size.to_bytes(4, "little") + bytes.fromhex("7800055F00000FA000")
        movie.write_bytes(header + os.urandom(size - len(header)))
        out = Path(tmp) / "big.exe"
        times = []
        for _ in range(5):
            t0 = time.monotonic()
            subprocess.run([str(HOST / "vlmpack"), "--runtime", str(WIN / "velmora.exe"), "--movie", str(movie),
                            "-o", str(out)], check=True, capture_output=True)
            times.append(time.monotonic() - t0)
        runtime = (WIN / "velmora.exe").stat().st_size
        print(f"pack: 10 MiB movie  median {statistics.median(times) * 1000:7.1f} ms  (min {min(times) * 1000:.1f}, 5 runs)")
        print(f"pack: output {out.stat().st_size} bytes = runtime {runtime} + movie {size} "
              f"+ {out.stat().st_size - runtime - size} overhead")


if __name__ == "__main__":
    main()
