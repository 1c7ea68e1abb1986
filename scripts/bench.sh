#!/usr/bin/env bash
# Prints the benchmark figures. Builds first; never fails on the numbers.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
bash "$ROOT/scripts/build.sh" >/dev/null
python3 "$ROOT/bench/pack.py"
python3 "$ROOT/bench/startup.py"
