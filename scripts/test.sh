#!/usr/bin/env bash
# Sets up the machine, builds both trees and runs every test: a short fuzzing
# run, the native unit tests and conformance movies under ASan/UBSan, then the
# whole suite (unit, conformance, end-to-end scenarios under Wine). Arguments go to ctest
# (for example: -L unit, or -R e2e_test_run_modes).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
bash "$ROOT/scripts/setup.sh"
bash "$ROOT/scripts/build.sh"
# A short fuzzing run of the engine and the settings record (ASan + UBSan).
FUZZ_SECONDS=${FUZZ_SECONDS:-45} bash "$ROOT/scripts/fuzz.sh"
# The native tests and the conformance movies once more under ASan + UBSan.
if [ ! -f "$ROOT/build/asan/CMakeCache.txt" ]; then
  cmake -S "$ROOT" -B "$ROOT/build/asan" -G Ninja -DVLM_SANITIZE=ON >/dev/null
fi
cmake --build "$ROOT/build/asan" -j "${JOBS:-$(nproc)}" --target unit_tests vlmplay engine_test_movies
(cd "$ROOT/build/asan" && ctest -L unit --output-on-failure --timeout 600)
cd "$ROOT/build/host"
ctest --output-on-failure --timeout 900 "$@"
