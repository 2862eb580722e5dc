#!/usr/bin/env bash
# Builds and starts the application.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
exec build/native/varnosil "$@"
