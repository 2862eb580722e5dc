#!/usr/bin/env bash
# Builds everything and runs every test: native unit and integration tests, the
# interface's unit tests, its browser tests in Chromium, and the end-to-end tests of the
# real binary under Xvfb and WebKitWebDriver.
set -euo pipefail
cd "$(dirname "$0")/.."
[[ "${1:-}" == --no-build ]] && shift || scripts/build.sh
if [[ -z "${VARNOSIL_IN_XVFB:-}" ]]; then
  export VARNOSIL_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" --no-build "$@"
fi
exec scripts/test-all.sh
