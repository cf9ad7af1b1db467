#!/usr/bin/env bash
# Builds the benchmarks in Release mode and prints their figures. Never part of CI's pass or fail.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
BUILD_DIR=build-bench bash scripts/build.sh -DCMAKE_BUILD_TYPE=Release -DTIVORO_BUILD_WEB=OFF
for bench in build-bench/bench/bench_*; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench" "$@"
done
