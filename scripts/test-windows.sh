#!/usr/bin/env bash
# The Windows stage alone: installs the cross compiler and Wine when missing, builds the Qt-free
# layers, their Windows tests and kestrolyn-send.exe with mingw-w64, and runs the tests under
# Wine (CTest's fixture makes a Wine prefix in a temporary folder and removes it afterwards).
# Prints how long each step took.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${BUILD_WIN:-build-win}
step() {
    local name=$1 start=$SECONDS
    shift
    "$@"
    echo "windows stage: $name took $((SECONDS - start)) s"
}
packages=(cmake ninja-build g++ googletest libcups2-dev cups cups-client
          g++-mingw-w64-x86-64-posix wine64 libcups2)
install_packages() {
    local missing=() p
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$p")
    done
    ((${#missing[@]})) || return 0
    echo "installing: ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then
        echo "not root: run as root, or install these packages first" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    # Wine's own recommendations (fonts, sound, graphics) are not needed: only libcups2 is,
    # which Wine's spooler loads at run time to reach the scheduler.
    apt-get install -y -q --no-install-recommends "${missing[@]}"
}
build() {
    cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
        -DKESTROLYN_WINDOW=OFF -DKESTROLYN_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$dir" -j "$(nproc)"
}
run_tests() {
    (cd "$dir" && ctest --output-on-failure --timeout 900)
}
total=$SECONDS
step "package install" install_packages
step "build" build
step "tests (Wine prefix creation included)" run_tests
echo "windows stage: $((SECONDS - total)) s in all"
