#!/usr/bin/env bash
# The test suites, run inside a display (see test.sh).
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
run() {
  echo "=== $*"
  "$@" || status=1
}
# Tests must not touch the developer's own settings or window state.
export XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME
tmp_home=$(mktemp -d)
trap 'rm -rf "$tmp_home"' EXIT
XDG_CONFIG_HOME=$tmp_home/config XDG_DATA_HOME=$tmp_home/data XDG_CACHE_HOME=$tmp_home/cache

run ctest --test-dir build --output-on-failure -j"$(nproc)"
run npm test -w web
if [[ -f web/vitest.browser.config.ts ]]; then
  run bash -c "cd web && npx vitest run -c vitest.browser.config.ts"
fi
run node --test --test-concurrency=1 tests/e2e/
exit $status
