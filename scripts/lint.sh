#!/usr/bin/env bash
# Static analysis of the library, the stand-ins, the service, the tools, the benchmarks and the fuzzers.
# Fails on any finding; a finding that is intended is suppressed where it stands, with the reason.
# The tests are not analysed: cppcheck cannot parse parts of them (test macros, chrono literals).
set -euo pipefail
cd "$(dirname "$0")/.."

# The library reaches the operating system only through the stand-ins in platform/, which a Windows build
# swaps for the real SDK: no file under common/ or service/ includes a POSIX header.
if grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(unistd|fcntl|strings|malloc|pthread|dlfcn|sys/[^>]+)\.h>' \
    common service; then
  echo "lint: POSIX headers included by the library (above); include the stand-in's header from platform/ instead" >&2
  exit 1
fi

cppcheck --enable=warning,performance,portability --std=c++20 --language=c++ -j "$(nproc)" --quiet \
  --inline-suppr --error-exitcode=1 -I . --suppress=missingIncludeSystem \
  common platform service tools bench fuzz
