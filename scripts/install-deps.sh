#!/usr/bin/env bash
# Installs the Debian packages given, when they are missing; without arguments, all that the
# build, the tests and the demo need: mingw-w64 and Wine for the Windows stage among them (Wine
# loads libcups2 to reach cupsd).
set -euo pipefail
packages=("$@")
((${#packages[@]})) || packages=(cmake ninja-build g++ pkg-config python3 qt6-base-dev libcups2-dev libssl-dev cups cups-client
          libsqlite3-dev libgtest-dev libgmock-dev xvfb xauth clang libclang-rt-14-dev
          dpkg-dev file desktop-file-utils man-db clang-tidy clang-format shellcheck x11-utils
          g++-mingw-w64-x86-64-posix wine64 libcups2 lintian appstream openssl)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then
        echo "not root: run as root, or install these packages first" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    # Recommendations (Wine's fonts, sound and graphics among them) are not needed.
    apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
