#!/usr/bin/env bash
# The test command: installs what is missing, builds every configuration and runs every test.
#   build/asan   g++ with AddressSanitizer and UndefinedBehaviorSanitizer: the whole suite
#   lint         cppcheck over the sources (scripts/lint.sh)
#   build/tsan   g++ with ThreadSanitizer: the suites labelled "races"
#   build/fuzz   clang with libFuzzer: the fuzz harnesses are built (their corpora replay in build/asan)
#   build/release  benchmarks and the demo, run once and checked
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSOLINK_SANITIZE=address >/dev/null
cmake --build build/asan -j "$jobs"
(cd build/asan && ctest -j "$jobs" --output-on-failure --timeout 120)

bash scripts/lint.sh

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSOLINK_SANITIZE=thread >/dev/null
cmake --build build/tsan -j "$jobs"
(cd build/tsan && TSAN_OPTIONS="suppressions=$PWD/../../tests/tsan.supp halt_on_error=1" ctest -j "$jobs" --output-on-failure --timeout 120 -L races)

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSOLINK_FUZZ=ON >/dev/null
cmake --build build/fuzz -j "$jobs" --target fuzzers

bash scripts/demo.sh --check
