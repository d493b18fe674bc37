#!/usr/bin/env bash
# Static analysis of the library, the stand-ins, the service, the tools, the benchmarks and the fuzzers.
# Fails on any finding; a finding that is intended is suppressed where it stands, with the reason.
# The tests are not analysed: cppcheck cannot parse parts of them (test macros, chrono literals).
set -euo pipefail
cd "$(dirname "$0")/.."

cppcheck --enable=warning,performance,portability --std=c++20 --language=c++ -j "$(nproc)" --quiet \
  --inline-suppr --error-exitcode=1 -I . --suppress=missingIncludeSystem \
  common platform service tools bench fuzz
