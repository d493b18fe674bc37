#!/usr/bin/env bash
# The demo command: installs what is missing, builds the release configuration and runs the demo host,
# one whole connection against the project's own peers.
#   bash scripts/demo.sh [--check] [SCENARIO.json]
# SCENARIO is a scenario of the gateway double (default tools/demo/scenarios/encoded_login.json). With
# --check it also compares what the demo printed with what it must print for the default scenario.
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
build/release/bin/tessolink-demo "$@" | tee "$out" || status=$?
if [ "$check" = 1 ]; then
  bash tools/demo/check-output.sh "$out"
fi
exit "$status"
