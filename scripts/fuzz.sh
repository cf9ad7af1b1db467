#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, with the address and undefined-behaviour sanitizers) into
# build-fuzz and runs each target for FUZZ_SECONDS (default 60), FUZZ_JOBS targets at a time
# (default 6). Corpora start from the test fixtures named in fuzz/targets.txt plus the kept
# regression inputs in tests/fixtures/fuzz/<target>/, and grow in build-fuzz/corpus/<target>/.
# Exits non-zero when any target crashes, leaks or hangs; the input that did it is written to
# build-fuzz/artifacts/<target>/ (keep it in tests/fixtures/fuzz/<target>/ once fixed).
#
#   FUZZ_SECONDS=600 FUZZ_JOBS=8 bash scripts/fuzz.sh [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
BUILD_DIR="${FUZZ_BUILD_DIR:-build-fuzz}"
SECONDS_EACH="${FUZZ_SECONDS:-60}"
JOBS="${FUZZ_JOBS:-6}"

cmake -S . -B "$BUILD_DIR" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link" -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
  -DTIVORO_FUZZ=ON -DTIVORO_SANITIZE=ON -DTIVORO_BUILD_SHELL=OFF -DTIVORO_BUILD_WEB=OFF >/dev/null
cmake --build "$BUILD_DIR" --target tivoro_fuzz_all -j "$(nproc)"

# name -> seed folders, from the shared list.
declare -A SEEDS=()
while read -r name dirs; do
  case "$name" in ''|\#*) continue ;; esac
  SEEDS[$name]="$dirs"
done < fuzz/targets.txt

if [ "$#" -gt 0 ]; then TARGETS=("$@"); else mapfile -t TARGETS < <(grep -o '^[a-z_0-9]\+' fuzz/targets.txt); fi

run_target() {
  local name="$1"
  local corpus="$BUILD_DIR/corpus/$name" artifacts="$BUILD_DIR/artifacts/$name/" log="$BUILD_DIR/logs/$name.log"
  mkdir -p "$corpus" "$artifacts" "$BUILD_DIR/logs"
  local kept=()
  if [ -d "tests/fixtures/fuzz/$name" ]; then kept=("tests/fixtures/fuzz/$name"); fi
  for dir in ${SEEDS[$name]}; do
    case "$dir" in seeds/*) src="fuzz/$dir" ;; *) src="tests/fixtures/$dir" ;; esac
    cp -n "$src"/* "$corpus"/ 2>/dev/null || true
  done
  # Scratch database of the command target, cleared for every run.
  local scratch="$BUILD_DIR/scratch/$name"
  rm -rf "$scratch"
  if TIVORO_FUZZ_DATA_DIR="$scratch" "$BUILD_DIR/fuzz/fuzz_$name" "$corpus" "${kept[@]}" \
      -max_total_time="$SECONDS_EACH" -timeout=20 -rss_limit_mb=2560 -max_len=65536 \
      -artifact_prefix="$artifacts" -print_final_stats=1 >"$log" 2>&1; then
    local runs
    runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
    echo "fuzz $name: ok, $runs runs in ${SECONDS_EACH}s"
    echo ok >"$BUILD_DIR/logs/$name.status"
  else
    echo "fuzz $name: FAILED (log $log, input in $artifacts)"
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$log" | head -20 || true
    echo failed >"$BUILD_DIR/logs/$name.status"
  fi
}

for name in "${TARGETS[@]}"; do
  if [ -z "${SEEDS[$name]+x}" ]; then echo "no fuzz target $name"; exit 2; fi
  rm -f "$BUILD_DIR/logs/$name.status"
done
for name in "${TARGETS[@]}"; do
  run_target "$name" &
  while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do wait -n || true; done
done
wait
failed=0
for name in "${TARGETS[@]}"; do
  [ "$(cat "$BUILD_DIR/logs/$name.status" 2>/dev/null)" = ok ] || failed=1
done
exit "$failed"
