#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test suite. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh

BUILD_DIR=build bash scripts/build.sh
echo "== C++ tests"
ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 600

if [ -f web/package.json ]; then
  echo "== front-end unit tests"
  (cd web && npm run --silent test)
  if grep -q '"e2e"' web/package.json; then
    echo "== browser tests"
    (cd web && npm run --silent e2e)
  fi
fi

if [ -f scripts/sanitize.sh ]; then
  echo "== sanitizer run"
  bash scripts/sanitize.sh
fi
if [ -f scripts/fuzz.sh ]; then
  echo "== short fuzz run"
  FUZZ_SECONDS="${FUZZ_SECONDS:-5}" bash scripts/fuzz.sh
fi
