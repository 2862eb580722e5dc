#!/usr/bin/env bash
# Builds the web interface, then the native application that embeds it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
npm run build -w web
cmake -S . -B build -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build build -j"$(nproc)"
