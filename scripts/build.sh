#!/usr/bin/env bash
# Configures and builds both trees: build/host (native) and build/win (MinGW).
# Extra arguments go to the host configure step (for example -DVLM_SANITIZE=ON).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
JOBS=${JOBS:-$(nproc)}
GEN=()
if command -v ninja >/dev/null; then GEN=(-G Ninja); fi

configure() { # dir, args...
  local dir=$1; shift
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$dir" "${GEN[@]}" "$@"
  else
    cmake -S "$ROOT" -B "$dir" "$@" >/dev/null
  fi
}

configure "$ROOT/build/host" "$@"
cmake --build "$ROOT/build/host" -j "$JOBS"
configure "$ROOT/build/win" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" \
  -DVLM_HOST_BUILD_DIR="$ROOT/build/host"
cmake --build "$ROOT/build/win" -j "$JOBS"
echo "build: build/win/velmora.exe build/host/vlmpack build/host/swfasm"
