#!/usr/bin/env bash
# Checks what the demo printed (the file named by $1).
set -euo pipefail
out="$1"
expect() {
  if ! grep -qE "$1" "$out"; then
    echo "demo output lacks: $1" >&2
    exit 1
  fi
}
expect '^library loaded$'
expect '^library unloaded$'
expect '^trace file: C:\\Users\\.*\\AppData\\Local\\KesvaClient\\logs\\trace\\kesvatray\.exe_tessolink_1\.log$'
expect '^  \[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:.]{16} UTC[+-][0-9]{2}:[0-9]{2}\] \[[0-9]+:[0-9]+\] \[tessolink  1354    info\] \(Time Zone: '
expect '\] \[tessolink  58   debug\] tessolink\.dll is loaded$'
expect '\] \[tessolink  59   debug\] tessolink\.dll version:[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$'
expect '\] \[tessolink  1413    info\] trace stopped$'
echo "demo output checked"
