#!/usr/bin/env bash
# Prints the benchmark figures. Builds first; never fails on the numbers.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
bash "$ROOT/scripts/build.sh" >/dev/null
"$ROOT/build/host/bench/render_bench" --benchmark_min_time=0.5 || true
"$ROOT/build/host/bench/avm1_bench" --benchmark_min_time=1 || true
"$ROOT/build/host/bench/bridge_bench" --benchmark_min_time=0.5 || true
python3 "$ROOT/bench/pack.py"
python3 "$ROOT/bench/startup.py"
python3 "$ROOT/bench/memory.py"
python3 "$ROOT/bench/cpu_idle.py"
