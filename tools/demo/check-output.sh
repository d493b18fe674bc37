#!/usr/bin/env bash
# Checks what the demo printed for its default scenario (the file named by $1): every step of the whole
# connection ok, the gateway's requests as the scenario expects, the hand-over's requests in their order
# with the secrets masked, the tunnel down at the end, and the trace with the library's load and unload.
set -euo pipefail
out="$1"
expect() {
  if ! grep -qE "$1" "$out"; then
    echo "demo output lacks: $1" >&2
    exit 1
  fi
}
refuse() {
  if grep -qE "$1" "$out"; then
    echo "demo output must not show: $1" >&2
    exit 1
  fi
}
expect '^scenario: encoded_login\.json$'
expect '^library loaded$'
for step in 'create the engine' 'connect' 'poll' 'connection time' 'traffic' 'disconnect' 'destroy the engine'; do
  expect "^  $step +ok +clock +[0-9]+ ms, real +[0-9.]+ ms"
done
expect '^  connect +ok .*connecting statuses 10 20 30 31 40 41 42 45 48 70 80 85 89 90 91 95 98$'
expect '^  poll +ok +clock +20[0-9][0-9] ms, .* the tunnel is up$'
expect '^  connection time +ok .* 2 s$'
expect '^  traffic +ok .* [1-9][0-9]* and [1-9][0-9]* bytes$'
expect '^library unloaded$'
expect '^  POST /remote/logincheck \([0-9]+ bytes\)$'
expect '^  GET /remote/logout \(0 bytes\)$'
expect '^  every request as the scenario expects$'
# The hand-over, in its order, on consecutive lines.
handover=$(grep -E '^  [A-Za-z ]+ +code [0-9]+' "$out" | sed -E 's/.* code ([0-9]+).*/\1/' | tr '\n' ' ')
case "$handover" in
  *"15 12 0 8 9 21 22 23 24 30 11 4 1 "*) ;;
  *) echo "demo output lacks the hand-over's order: $handover" >&2; exit 1 ;;
esac
expect '^  server and tunnel cookie +code 0 text \([0-9]+ bytes, masked\)$'
expect '^  connect +code 4 routing 0 level\+1 0 options 2 user \*\*\*\*$'
expect '^  disconnect +code 5$'
refuse 'Demo-Passw0rd|7uNn3l-c00kie|5e55i0n-c00kie'
expect '^tunnel state: down, virtual adapter down$'
expect '^trace file: C:\\Users\\.*\\AppData\\Local\\KesvaClient\\logs\\trace\\kesvatray\.exe_tessolink_1\.log$'
expect '\] \[tessolink  58   debug\] tessolink\.dll is loaded$'
expect '\] \[tessolink  59   debug\] tessolink\.dll version:[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$'
expect '\] \[tessolink  1413    info\] trace stopped$'
refuse '  error\]'
expect '^result: connected and disconnected$'
echo "demo output checked"
