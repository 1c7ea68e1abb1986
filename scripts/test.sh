#!/usr/bin/env bash
# Sets up the machine, builds both trees and runs every test: the native unit
# tests and the end-to-end scenarios under Wine. Arguments go to ctest
# (for example: -L unit, or -R e2e_test_run_modes).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
bash "$ROOT/scripts/setup.sh"
bash "$ROOT/scripts/build.sh"
cd "$ROOT/build/host"
ctest --output-on-failure --timeout 900 "$@"
