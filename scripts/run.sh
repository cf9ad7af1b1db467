#!/usr/bin/env bash
# Installs what is missing, builds, and starts the terminal (under Xvfb when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
BUILD_DIR=build-release bash scripts/build.sh -DCMAKE_BUILD_TYPE=Release
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" ./build-release/src/shell/tivoro-desktop
fi
exec ./build-release/src/shell/tivoro-desktop
