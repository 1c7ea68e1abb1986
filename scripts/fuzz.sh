#!/usr/bin/env bash
# Builds the fuzz targets with clang (ASan + UBSan + libFuzzer) in build/fuzz
# and runs each for a while: FUZZ_SECONDS (default 60) per target. Seeds come
# from the built test movies and, when present, both shared conformance sets.
# FUZZ_TARGETS (default all three) picks targets, e.g. FUZZ_TARGETS=engine_fuzz.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_EACH=${FUZZ_SECONDS:-60}
GEN=()
if command -v ninja >/dev/null; then GEN=(-G Ninja); fi
if [ ! -f "$ROOT/build/fuzz/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$ROOT" -B "$ROOT/build/fuzz" "${GEN[@]}" -DVLM_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$ROOT/build/fuzz" -j "${JOBS:-2}"

run() { # target, seed folders...
  local target=$1; shift
  local corpus="$ROOT/build/fuzz/corpus-$target"
  mkdir -p "$corpus"
  local seeds=()
  for d in "$@"; do [ -d "$d" ] && seeds+=("$d"); done
  echo "fuzz: $target for ${SECONDS_EACH}s"
  # The memory caps: the process as a whole, and any single allocation (the
  # engine's own budget keeps an honest input far below both).
  "$ROOT/build/fuzz/fuzz/$target" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=1024 \
    -malloc_limit_mb=512 -print_final_stats=1 "$corpus" "${seeds[@]}" 2>&1 | tail -n 12
  return "${PIPESTATUS[0]}"
}

SEEDS="$ROOT/build/fuzz/seeds"
mkdir -p "$SEEDS/movies" "$SEEDS/settings"
find "$ROOT/build/host" -name '*.swf' -size -64k -exec cp {} "$SEEDS/movies/" \; 2>/dev/null || true
for set in avm1 avm1-corpus; do
  [ -d "$ROOT/../shared/conformance/$set" ] || continue
  for d in "$ROOT/../shared/conformance/$set"/*/; do
    cp "$d/test.swf" "$SEEDS/movies/$set-$(basename "$d").swf" 2>/dev/null || true
  done
done
mkdir -p "$SEEDS/commands"
printf 'velmora.prompt\0"Hi "&who&"!"\0who=Bob' > "$SEEDS/commands/prompt.txt"
printf 'VELMORA.SaveToFile\0"f.txt",text,"a@amp@b"&x\0x=1' > "$SEEDS/commands/save.txt"
printf 'NO\r\nBT1\r\nTitle\r\nSOT0\r\nFLA\r\n600\r\n650\r\nCEN\r\n0\r\n0\r\nHI\r\n' > "$SEEDS/settings/sample.txt"

status=0
for target in ${FUZZ_TARGETS:-engine_fuzz settings_fuzz command_fuzz}; do
  case $target in
    engine_fuzz) run engine_fuzz "$SEEDS/movies" || status=1 ;;
    settings_fuzz) run settings_fuzz "$SEEDS/settings" || status=1 ;;
    command_fuzz) run command_fuzz "$SEEDS/commands" || status=1 ;;
  esac
done
exit $status
