#!/usr/bin/env bash
# Runs a command on an X display of its own: a private Xvfb on a display number nobody uses
# (never the user's), stopped when the command ends. The command's exit status is the script's.
#   scripts/private-display.sh COMMAND [ARGUMENT...]
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: private-display.sh COMMAND [ARGUMENT...]" >&2; exit 2; }
xvfb_pid=
stop_display() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    xvfb_pid=
}
trap stop_display EXIT
# From high numbers down: a number whose lock and socket are both absent. Xvfb itself refuses
# a number taken meanwhile, and the next one is tried.
display=
for number in $(seq 199 -1 150); do
    if [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; then
        continue
    fi
    Xvfb ":$number" -screen 0 1280x1024x24 -nolisten tcp > /dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 200); do
        [ -e "/tmp/.X11-unix/X$number" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.025
    done
    if [ -e "/tmp/.X11-unix/X$number" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
        display=":$number"
        break
    fi
    stop_display
done
[ -n "$display" ] || { echo "private-display.sh: no free X display for Xvfb" >&2; exit 1; }
echo "private display $display"
DISPLAY=$display "$@"
