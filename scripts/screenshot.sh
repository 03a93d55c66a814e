#!/usr/bin/env bash
# Shows the window on a private X server (Xvfb) and saves a screenshot: screenshot.sh [OUT.png]
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/kestrolyn-window.png}")
work=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.05; done
DISPLAY=$display QT_QPA_PLATFORM=xcb KESTROLYN_REGISTRY="$work/registry.sqlite3" \
    build/tools/kestrolyn-screenshot "$out"
echo "screenshot: $out"
