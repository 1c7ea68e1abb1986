#!/usr/bin/env bash
# Sets up the machine, builds, packs the bundled example movie and runs it
# under Wine: on your display when DISPLAY is set, otherwise on a private Xvfb
# (printing what happened and saving a screenshot in build/demo/).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
bash "$ROOT/scripts/setup.sh"
bash "$ROOT/scripts/build.sh"
python3 "$ROOT/scripts/demo.py"
