#!/usr/bin/env bash
# Builds the whole C++ test suite with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan (no front-end build: the shell embeds whatever web/dist holds) and runs every CTest
# test there. Any sanitizer report fails the run: undefined behaviour aborts, and so do memory
# errors and leaks. Extra arguments go to ctest (e.g. -R storage).
#
#   SANITIZE_JOBS=8 bash scripts/sanitize.sh
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${SANITIZE_BUILD_DIR:-build-asan}"
JOBS="${SANITIZE_JOBS:-$(nproc)}"

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTIVORO_SANITIZE=ON -DTIVORO_BUILD_WEB=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" --timeout 900 "$@"
