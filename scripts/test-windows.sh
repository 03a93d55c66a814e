#!/usr/bin/env bash
# The Windows stage alone: installs the cross compiler and Wine when missing, builds the Qt-free
# layers, their Windows tests, kestrolyn-send.exe and the window kestrolyn.exe with mingw-w64,
# and their installer with wixl, and runs the tests under Wine on a private Xvfb display (CTest's
# fixture makes a Wine prefix in a temporary folder and removes it afterwards).
# Prints how long each step took. KESTROLYN_STAGE_SERVER may name a stage server already built
# (tests/win32/host; make test builds it in build/), else the stage builds its own. make test
# runs the build and the tests as two steps of their own: scripts/test-windows.sh [build|tests]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${BUILD_WIN:-build-win}
step() {
    local name=$1 start=$SECONDS
    shift
    "$@"
    echo "windows stage: $name took $((SECONDS - start)) s"
}
# Wine needs libcups2, which its spooler loads at run time to reach the scheduler; the window's
# tests (win32ui_tests) need an X server of their own, Xvfb; msitools gives wixl, which makes
# the installer.
packages=(cmake ninja-build g++ googletest libcups2-dev cups cups-client
          g++-mingw-w64-x86-64-posix wine64 libcups2 xvfb msitools)
install_packages() {
    scripts/install-deps.sh "${packages[@]}"
}
build() {
    cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
        -DKESTROLYN_WINDOW=OFF -DKESTROLYN_WERROR=ON -DKESTROLYN_LINE_TABLES=ON \
        -DKESTROLYN_STAGE_SERVER="${KESTROLYN_STAGE_SERVER:-}" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$dir" -j "$(nproc)"
    # The installer, which its stage test installs and removes (not part of the default build).
    cmake --build "$dir" -j "$(nproc)" --target msi
}
run_tests() {
    # On a private X display for the whole run: the stage's Wine prefix is made on it, and the
    # window's tests (win32ui_tests) show kestrolyn.exe there.
    local root
    root=$(pwd)
    (cd "$dir" && "$root/scripts/private-display.sh" ctest --output-on-failure --timeout 900)
}
total=$SECONDS
if [[ ${1:-} != tests ]]; then
    step "package install" install_packages
    step "build" build
fi
if [[ ${1:-} != build ]]; then
    step "tests (Wine prefix creation included)" run_tests
fi
echo "windows stage: $((SECONDS - total)) s in all"
