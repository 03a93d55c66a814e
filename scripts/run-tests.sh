#!/usr/bin/env bash
# Checks the sources' format and the shell scripts, then builds and runs every test twice, in a
# plain build and under AddressSanitizer and UndefinedBehaviorSanitizer, runs clang-tidy over the
# compile database, runs each fuzz target briefly, the threaded tests under ThreadSanitizer, and
# the Windows stage (the core built with mingw-w64 and tested under Wine). Compiler warnings are
# errors in every build. Exits non-zero on any failure.
#
# The tests mostly wait on printers, devices and schedulers, and leave the processors idle; the
# builds keep them busy. So after the plain build two lanes run side by side: the builds one
# after another at a lower priority, and the tests of each build, one suite at a time, as soon
# as its build is done. clang-tidy fills what time is left, at the lowest priority. Each stage
# writes a log of its own (build-logs/), printed whole when the stage fails; at the end a table
# gives each stage's time and processor time, so that a slow stage is seen.
#
# Most of a file's compile goes to the headers it includes (Qt's, GoogleTest's, the standard
# library's), so the sanitizer builds and clang-tidy take each target's sources as one file that
# includes them all (a unity build), and pay for those headers once a target; the tests are
# built so in every build. The plain build, the one a user makes, still compiles the program's
# own files one by one: each must build on its own includes.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
logs=build-logs
rm -rf "$logs"
mkdir -p "$logs"
# Every build of the tests: warnings are errors, and line tables are the only debug information.
common=(-G Ninja -DKESTROLYN_WERROR=ON -DKESTROLYN_LINE_TABLES=ON)
# Every target one batch (a unity build, see above).
unity=(-DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=0)

# stage NAME COMMAND...: runs the command with its output in build-logs/NAME.log and records its
# time, its processor time (of every process it waited for) and its exit status. Run it in a
# subshell of its own, so that the processor time is the stage's alone.
stage() {
    local name=$1 start=$SECONDS status=0
    shift
    "$@" >"$logs/$name.log" 2>&1 || status=$?
    local cpu
    times >"$logs/$name.times" # not in a pipe: a subshell there would have waited for nobody
    cpu=$(awk 'NR == 2 {
        n = split($0, f, /[ms]+/); t = 0
        for (i = 1; i + 1 <= n; i += 2) t += f[i] * 60 + f[i + 1]
        printf "%d", t + 0.5 }' "$logs/$name.times")
    echo "$((SECONDS - start)) $cpu $status" >"$logs/$name.result"
    if ((status == 0)); then
        echo "$name: passed ($((SECONDS - start)) s)"
    else
        echo "$name: FAILED (exit status $status); its whole log, $logs/$name.log:" >&2
        cat "$logs/$name.log" >&2
    fi
    return "$status"
}
build_suite() {
    local dir=$1
    shift
    cmake -S . -B "$dir" "${common[@]}" "$@" >/dev/null &&
        cmake --build "$dir" -j "$jobs" ${TARGETS:+--target $TARGETS}
}
test_suite() {
    (cd "$1" && ctest --output-on-failure -j "$jobs" --timeout 900 "${@:2}")
}
# A stage's command runs where a failure does not end the script (set -e is off in it), so each
# step is chained: the first failing one fails the stage.
checks() {
    find src tests tools bench fuzz \( -name '*.cpp' -o -name '*.h' \) -print0 |
        xargs -0 clang-format --dry-run -Werror &&
        find scripts bench tests tools -name '*.sh' -print0 | xargs -0 shellcheck .ci/run &&
        shellcheck --shell=bash data/completion/kestrolyn-send &&
        scripts/check-layers.sh
}
fuzz_build() {
    TARGETS="fuzz_strtoint fuzz_arguments fuzz_registry_read fuzz_ipname fuzz_pjl_readback \
        fuzz_declared_languages fuzz_printer_status" \
        CC=clang CXX=clang++ build_suite build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKESTROLYN_TESTS=OFF -DKESTROLYN_FUZZ=ON -DKESTROLYN_SANITIZE=ON -DKESTROLYN_BENCH=OFF \
        -DFUZZ_SECONDS=20 &&
        scripts/tidy.sh build-fuzz fuzz
}

# clang-tidy over a unity build's database: a batch of sources costs it little more than one
# file, since most of its time goes to the system headers every file includes. The build is
# configured, never built: the checks need no generated file.
tidy_unity() {
    cmake -S . -B build-tidy "${common[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "${unity[@]}" >/dev/null &&
        scripts/tidy.sh build-tidy src tests tools bench
}

# The builds after the plain one, one after another. Each prints its name on the standard output
# once it is built; the tests' lane reads it there and runs that build's tests. The benchmarks
# are built once, in the plain build: no test runs them. The fuzz targets come last: running
# them keeps the processors busy, they leave no waits for a build to fill. A failed build does
# not stop the others; the lane fails at its end.
builds() {
    local failed=0
    (stage sanitized-build build_suite build-asan -DCMAKE_BUILD_TYPE=Debug "${unity[@]}" \
        -DKESTROLYN_SANITIZE=ON -DKESTROLYN_BENCH=OFF) >&2 && echo sanitized || failed=1
    # ThreadSanitizer over the tests whose code runs threads of its own: the off-thread call and
    # through it the name look-up of printers and the scheduler's connect, a fleet's workers, the
    # contract suites of the platform seams (the look-up, the scheduler, and their stages' own
    # readers and writers).
    (TARGETS="platform_tests ports_tests destinations_tests jobs_tests" stage tsan-build \
        build_suite build-tsan -DCMAKE_BUILD_TYPE=Debug "${unity[@]}" \
        -DKESTROLYN_TSAN=ON -DKESTROLYN_BENCH=OFF) >&2 && echo tsan || failed=1
    (KESTROLYN_STAGE_SERVER=$PWD/build/tests/wine-stage stage windows-build \
        scripts/test-windows.sh build) >&2 && echo windows || failed=1
    (stage fuzz-build fuzz_build) >&2 && echo fuzz || failed=1
    return "$failed"
}
# The tests of one build, as the lane of builds names it.
tests_of() {
    case $1 in
    sanitized) stage sanitized-tests test_suite build-asan ;;
    tsan)
        TSAN_OPTIONS=halt_on_error=1 stage tsan-tests test_suite build-tsan -R \
            '^(OffThread|SocketLookup|IPPortName|IPPortWait|StalledPrinterTest|SilentSchedulerTest|SpoolerLastError|Fleet|[A-Za-z]+Contract)\.'
        ;;
    windows) stage windows-tests scripts/test-windows.sh tests ;;
    fuzz) stage fuzz-tests test_suite build-fuzz ;;
    esac
}
# Runs a function of this script in a process group of its own at a lower priority, so that
# the tests come first and it ends with this script.
background() {
    local niceness=$1
    shift
    exec setsid nice -n "$niceness" bash -c \
        "$(declare -f stage build_suite test_suite fuzz_build tidy_unity builds
            declare -p logs jobs common unity)
         $*"
}

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=0
total=$SECONDS
(stage checks checks) || failed=1
# clang-tidy needs minutes of processor time and no build: it takes what the builds and the
# tests leave, from the start.
background 19 "(stage clang-tidy tidy_unity)" &
tidy_pid=$!
trap 'kill -- -"$tidy_pid" 2>/dev/null || true' EXIT
# The plain build also makes the Windows stage's native stage server (not part of all).
(TARGETS="all wine-stage" stage plain-build build_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo) ||
    failed=1
if ((failed)); then
    echo "make test: the checks or the plain build failed; no test was run" >&2
    exit 1
fi
exec {lane}< <(background 10 builds)
lane_pid=$!
trap 'kill -- -"$tidy_pid" -"$lane_pid" 2>/dev/null || true' EXIT

(stage plain-tests test_suite build) || failed=1
while read -r -u "$lane" built; do
    (tests_of "$built") || failed=1
done
wait "$lane_pid" || failed=1
start=$SECONDS
wait "$tidy_pid" || failed=1
trap - EXIT
echo "waited $((SECONDS - start)) s for clang-tidy after the tests"

printf '%-18s %8s %10s\n' stage "time" "CPU time"
for name in checks plain-build plain-tests clang-tidy sanitized-build sanitized-tests \
    tsan-build tsan-tests windows-build windows-tests fuzz-build fuzz-tests; do
    if [[ -e $logs/$name.result ]]; then
        read -r wall cpu status <"$logs/$name.result"
        printf '%-18s %6d s %8d s%s\n' "$name" "$wall" "$cpu" "$( ((status == 0)) || echo '  FAILED')"
    else
        printf '%-18s %8s\n' "$name" "not run"
        failed=1
    fi
done
echo "make test: $((SECONDS - total)) s in all"
if ((failed)); then
    echo "make test: FAILED; the stages' logs are in $logs/" >&2
    exit 1
fi
echo "all checks and tests passed (format, scripts, layers, clang-tidy, plain and sanitized builds,"
echo "fuzz targets, ThreadSanitizer, the Windows stage)"
