#!/usr/bin/env bash
# Installs the Debian packages given, when they are missing; without arguments, all that the
# build, the tests and the demo need: mingw-w64 and Wine for the Windows stage among them (Wine
# loads libcups2 to reach cupsd), avahi-daemon and dbus for the discovery tests, which start
# them in a network namespace of their own.
set -euo pipefail
packages=("$@")
((${#packages[@]})) || packages=(cmake ninja-build g++ pkg-config python3 qt6-base-dev libcups2-dev libssl-dev cups cups-client
          libsqlite3-dev libgtest-dev libgmock-dev xvfb xauth clang libclang-rt-14-dev
          dpkg-dev file desktop-file-utils man-db clang-tidy clang-format shellcheck x11-utils
          g++-mingw-w64-x86-64-posix wine64 libcups2 msitools lintian appstream openssl
          libavahi-client-dev avahi-daemon dbus iproute2)
# Daemons whose packages would start them on the machine's own network and bus: they are
# installed with every service start refused, and only the tests start them, inside namespaces
# of their own.
not_started=(avahi-daemon dbus)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
((${#missing[@]})) || exit 0
echo "installing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
    echo "not root: run as root, or install these packages first" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q

# invoke-rc.d asks /usr/sbin/policy-rc.d before it starts a service; 101 is "not allowed". One
# that was there already is put back afterwards, whatever happens.
policy=/usr/sbin/policy-rc.d
kept=""
restore_policy() {
    rm -f "$policy"
    [ -z "$kept" ] || mv "$kept" "$policy"
    kept=""
}
refuse_service_starts() {
    if [ -e "$policy" ]; then
        kept=$(mktemp "$policy.kept.XXXXXX")
        mv "$policy" "$kept"
    fi
    trap restore_policy EXIT
    printf '#!/bin/sh\n# Written by install-deps.sh for the length of an install.\nexit 101\n' > "$policy"
    chmod 755 "$policy"
}

quiet=()
daemons=()
for p in "${missing[@]}"; do
    if [[ " ${not_started[*]} " == *" $p "* ]]; then daemons+=("$p"); else quiet+=("$p"); fi
done
# The daemons first, so that no other package pulls one in while starts are allowed.
# Recommendations (Wine's fonts, sound and graphics among them) are not needed.
if ((${#daemons[@]})); then
    refuse_service_starts
    apt-get install -y -q --no-install-recommends "${daemons[@]}"
    restore_policy
    trap - EXIT
fi
((${#quiet[@]} == 0)) || apt-get install -y -q --no-install-recommends "${quiet[@]}"
