#!/usr/bin/env bash
# Checks what the demo printed (the file named by $1).
set -euo pipefail
out="$1"
grep -q "^library loaded$" "$out"
grep -q "^library unloaded$" "$out"
echo "demo output checked"
