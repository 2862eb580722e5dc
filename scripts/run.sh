#!/usr/bin/env bash
# Builds and starts the application. When no agent can be found, it starts with a demo
# conversation played by the scripted fake agent instead.
set -euo pipefail
cd "$(dirname "$0")/.."

# The places the application itself looks for the agent, in its order.
agent_found() {
  [[ -v VARNOSIL_CLI ]] && return 0
  local res=build/lib/varnosil-desktop
  if [[ -x $res/node && -f $res/dist/cli/index.js ]] && (($(stat -c %s "$res/node") > 1000000)); then
    return 0
  fi
  local d
  for d in ../.. .. .; do
    [[ -f $d/dist/cli/index.js ]] && return 0
  done
  return 1
}

if agent_found; then
  scripts/build.sh
  exec build/native/varnosil "$@"
fi

echo 'No agent found: starting a demo conversation with the fake agent (set VARNOSIL_CLI to use the real agent, see README.md).'
# VARNOSIL_CLI is split at white space, so the agent and its scenario go to a folder
# whose path has none.
demo=$(mktemp -d)
if [[ $demo == *[[:space:]]* ]]; then
  rmdir "$demo"
  demo=$(mktemp -d -p /tmp)
fi
trap 'rm -rf "$demo"' EXIT
cp tests/fake-agent.mjs "$demo/fake-agent.mjs"
node tests/demo/scenario.mjs >"$demo/scenario.json"
scripts/build.sh
VARNOSIL_CLI="node $demo/fake-agent.mjs $demo/scenario.json desktop" build/native/varnosil "$@"
