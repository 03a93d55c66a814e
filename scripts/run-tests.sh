#!/usr/bin/env bash
# Builds and runs every test twice, in a plain build and under AddressSanitizer and
# UndefinedBehaviorSanitizer, then runs each fuzz target briefly. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
run_suite() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j "$jobs" ${TARGETS:+--target $TARGETS}
    (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 900)
}
export QT_QPA_PLATFORM=offscreen
run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DKESTROLYN_SANITIZE=ON
TARGETS="fuzz_strtoint fuzz_arguments fuzz_registry_read" CC=clang CXX=clang++ \
    run_suite build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROLYN_TESTS=OFF \
    -DKESTROLYN_FUZZ=ON -DKESTROLYN_SANITIZE=ON -DFUZZ_SECONDS=20
echo "all tests passed (plain and sanitized builds, fuzz targets)"
