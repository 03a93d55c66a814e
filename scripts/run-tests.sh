#!/usr/bin/env bash
# Checks the sources' format and the shell scripts, then builds and runs every test twice, in a
# plain build and under AddressSanitizer and UndefinedBehaviorSanitizer, runs clang-tidy over the
# compile database, runs each fuzz target briefly, the threaded tests under ThreadSanitizer, and
# last the Windows stage (the core built with mingw-w64 and tested under Wine). Compiler warnings
# are errors in every build. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
build_suite() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DKESTROLYN_WERROR=ON "$@" >/dev/null
    cmake --build "$dir" -j "$jobs" ${TARGETS:+--target $TARGETS}
}
test_suite() {
    (cd "$1" && ctest --output-on-failure -j "$jobs" --timeout 900)
}
# Each stage's time, printed at the end, so that a slow stage is seen.
times=()
mark=$SECONDS
stage_done() {
    times+=("$(printf '%-34s %5d s' "$1" $((SECONDS - mark)))")
    mark=$SECONDS
}

start=$SECONDS
find src tests tools bench fuzz \( -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 clang-format --dry-run -Werror
find scripts bench tests tools -name '*.sh' -print0 | xargs -0 shellcheck .ci/run
shellcheck --shell=bash data/completion/kestrolyn-send
scripts/check-layers.sh
echo "format, shell scripts and layers: clean ($((SECONDS - start)) s)"
stage_done "format, shell scripts, layers"

export QT_QPA_PLATFORM=offscreen
build_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
# clang-tidy needs a few minutes of processor time. It runs at the lowest priority while the
# tests, which mostly wait on printers and schedulers, leave the processors idle; in a process
# group of its own, so that it ends with this script.
setsid nice -n 19 scripts/tidy.sh build src tests tools bench &
tidy=$!
trap 'kill -- -"$tidy" 2>/dev/null || true' EXIT
test_suite build
stage_done "plain build and tests"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
build_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DKESTROLYN_SANITIZE=ON
test_suite build-asan
stage_done "sanitized build and tests"

TARGETS="fuzz_strtoint fuzz_arguments fuzz_registry_read fuzz_ipname fuzz_pjl_readback" CC=clang CXX=clang++ \
    build_suite build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROLYN_TESTS=OFF \
    -DKESTROLYN_FUZZ=ON -DKESTROLYN_SANITIZE=ON -DFUZZ_SECONDS=20
scripts/tidy.sh build-fuzz fuzz
test_suite build-fuzz
stage_done "fuzz targets"

# ThreadSanitizer over the tests whose code runs threads of its own: the off-thread name
# look-up of printers, the scheduler's off-thread connect, a fleet's workers, and the contract
# suites of the platform seams (the look-up, the scheduler, and their stages' own readers and
# writers).
TARGETS="platform_tests ports_tests destinations_tests jobs_tests" \
    build_suite build-tsan -DCMAKE_BUILD_TYPE=Debug -DKESTROLYN_TSAN=ON
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j "$jobs" --timeout 900 \
    -R '^(SocketLookup|IPPortName|IPPortWait|StalledPrinterTest|SilentSchedulerTest|SpoolerLastError|Fleet|[A-Za-z]+Contract)\.')
stage_done "ThreadSanitizer build and tests"

# The Windows stage, while clang-tidy may still be running: its tests too mostly wait.
scripts/test-windows.sh
stage_done "Windows stage"

start=$SECONDS
wait "$tidy"
trap - EXIT
echo "waited $((SECONDS - start)) s for clang-tidy after the tests"
stage_done "clang-tidy, after the tests"
printf '%s\n' "${times[@]}"
echo "all checks and tests passed (format, scripts, layers, clang-tidy, plain and sanitized builds,"
echo "fuzz targets, ThreadSanitizer, the Windows stage)"
