#!/usr/bin/env bash
# Sets up the machine, builds both trees and runs every test: a short fuzzing
# run, the native unit tests, the conformance movies and the end-to-end
# scenarios under Wine. Arguments go to ctest
# (for example: -L unit, or -R e2e_test_run_modes).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
bash "$ROOT/scripts/setup.sh"
bash "$ROOT/scripts/build.sh"
# A short fuzzing run of the engine and the settings record (ASan + UBSan).
FUZZ_SECONDS=${FUZZ_SECONDS:-45} bash "$ROOT/scripts/fuzz.sh"
cd "$ROOT/build/host"
ctest --output-on-failure --timeout 900 "$@"
