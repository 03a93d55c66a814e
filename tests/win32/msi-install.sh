#!/usr/bin/env bash
# The installer in the stage's Wine prefix: msiexec installs it quietly, both programs are in
# Program Files\Kestrolyn and kestrolyn-send.exe runs from there, then msiexec removes it and
# both are gone.
#   msi-install.sh MSI VERSION WINE_RUN
set -euo pipefail
msi=$1 version=$2 wine_run=$3
# shellcheck source=/dev/null
. "$KESTROLYN_WINE_STATE/env"
folder="$WINEPREFIX/drive_c/Program Files/Kestrolyn"
programs=(kestrolyn.exe kestrolyn-send.exe)
windows_msi="Z:${msi//\//\\}"
fail() {
    echo "msi-install.sh: $*" >&2
    exit 1
}
[ -f "$msi" ] || fail "no installer at $msi (cmake --build build-win --target msi)"
for p in "${programs[@]}"; do
    [ ! -e "$folder/$p" ] || fail "$p is installed before the test"
done
# Whatever happens, the stage's prefix is left without the programs.
installed=0
remove() {
    if [ "$installed" = 1 ]; then
        "$wine_run" msiexec /x "$windows_msi" /qn || true
    fi
}
trap remove EXIT

installed=1
"$wine_run" msiexec /i "$windows_msi" /qn || fail "msiexec /i exited with $?"
for p in "${programs[@]}"; do
    [ -f "$folder/$p" ] || fail "$p is not in $folder after the install"
done
out=$("$wine_run" "C:\\Program Files\\Kestrolyn\\kestrolyn-send.exe" --version) ||
    fail "the installed kestrolyn-send.exe --version exited with $?"
[[ $out == *"$version"* ]] || fail "the installed kestrolyn-send.exe says \"$out\", not $version"

"$wine_run" msiexec /x "$windows_msi" /qn || fail "msiexec /x exited with $?"
installed=0
for p in "${programs[@]}"; do
    [ ! -e "$folder/$p" ] || fail "$p is still in $folder after the removal"
done
echo "installed and removed: ${programs[*]}"
