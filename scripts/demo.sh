#!/usr/bin/env bash
# The demo command: installs what is missing, builds the release configuration and runs the demo host.
# With --check it also compares what the demo printed with what it must print.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
build/release/bin/tessolink-demo | tee "$out"
if [ "${1:-}" = "--check" ]; then
  bash tools/demo/check-output.sh "$out"
fi
