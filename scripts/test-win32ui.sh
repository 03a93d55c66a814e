#!/usr/bin/env bash
# The window on Windows (kestrolyn.exe) under Wine, driven from outside by win32ui_tests, on an
# X display of its own (scripts/private-display.sh). Builds the Windows stage's build first
# (scripts/test-windows.sh build) unless asked for the tests alone: test-win32ui.sh [tests]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${BUILD_WIN:-build-win}
if [[ ${1:-} != tests ]]; then
    scripts/test-windows.sh build
fi
# The stage (its Wine prefix made on this display) comes with the tests: CTest's fixture.
root=$(pwd)
cd "$dir"
"$root/scripts/private-display.sh" ctest --output-on-failure --timeout 900 -L win32ui
