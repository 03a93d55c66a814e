#!/usr/bin/env bash
# The window on Windows (kestrolyn.exe) under Wine, driven from outside by win32ui_tests, on an
# X display of its own: a private Xvfb on a display number nobody uses, never the user's. Builds
# the Windows stage's build first (scripts/test-windows.sh build) unless asked for the tests
# alone: scripts/test-win32ui.sh [tests]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${BUILD_WIN:-build-win}
if [[ ${1:-} != tests ]]; then
    scripts/test-windows.sh build
fi
# A free display number, from high ones down: its lock and its socket are both absent. Xvfb
# itself refuses a number taken meanwhile, and the next one is tried.
xvfb_pid=
stop_display() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    return 0
}
trap stop_display EXIT
for number in $(seq 199 -1 150); do
    [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ] && continue
    Xvfb ":$number" -screen 0 1280x1024x24 -nolisten tcp > /dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 200); do
        [ -e "/tmp/.X11-unix/X$number" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.025
    done
    if [ -e "/tmp/.X11-unix/X$number" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
        export DISPLAY=":$number"
        break
    fi
    stop_display
    xvfb_pid=
done
[ -n "${DISPLAY:-}" ] && [ -n "$xvfb_pid" ] || { echo "no free X display for Xvfb" >&2; exit 1; }
echo "win32ui: Xvfb on $DISPLAY"
# The stage (its Wine prefix made on this display) comes with the tests: CTest's fixture.
(cd "$dir" && ctest --output-on-failure --timeout 900 -L win32ui)
