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
# VARNOSIL_CLI is split at white space: the scenario goes inline, and the agent is copied
# to a folder without blanks when the checkout's path has some.
agent=$PWD/tests/fake-agent.mjs
if [[ $agent == *[[:space:]]* ]]; then
  demo=$(mktemp -d -p /tmp varnosil-demo.XXXXXX)
  trap 'rm -rf "$demo"' EXIT
  cp tests/fake-agent.mjs "$demo/fake-agent.mjs"
  agent=$demo/fake-agent.mjs
fi
export VARNOSIL_CLI="node $agent --scenario-b64=$(node tests/demo/scenario.mjs | base64 -w0) desktop"
scripts/build.sh
if [[ -z ${demo-} ]]; then
  exec build/native/varnosil "$@"
fi
build/native/varnosil "$@"
