#!/usr/bin/env bash
# Builds the Debian package from the build with cpack in a scratch folder and checks its control
# fields, its runtime dependencies and its contents.
#   check-deb.sh SOURCE_DIR BUILD_DIR SCRATCH_DIR VERSION [HARDENED]
# HARDENED is 0 for a build made without the hardening flags (a sanitizer build): its package
# is checked for all but them.
set -euo pipefail
source_dir=$1
build=$2
out=$3
version=$4
hardened=${5:-1}
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$out"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
    fail "cpack: $(cat "$out/cpack.log")"
shopt -s nullglob
debs=("$out"/kestrolyn_*.deb)
[ ${#debs[@]} -eq 1 ] || fail "cpack made ${#debs[@]} packages, not one"
deb=${debs[0]}
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "kestrolyn_${version}_$arch.deb" ] || fail "package file $deb"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = kestrolyn ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ "$(field Description | head -1)" = "send print data to a printer unchanged" ] ||
    fail "Description's first line: $(field Description | head -1)"
[ "$(field Description | wc -l)" -gt 2 ] || fail "no long Description"

# What the programs link, as dpkg-shlibdeps finds it, and Qt's platform plugins.
depends=$(field Depends)
# The package names of Depends, one a line, without versions.
depends_names=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')
depends_on() { grep -qxF "$1" <<<"$depends_names"; }
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libcups2 libsqlite3-0 \
    qt6-qpa-plugins; do
    depends_on "$package" || fail "Depends lacks $package: $depends"
done
# Each library the programs need comes from a package that Depends names.
owner_of() { # a library's name -> the package that installed it here, or nothing
    local path
    path=$(ldconfig -p | awk -v l="$1" '$1 == l {print $NF; exit}')
    [ -n "$path" ] || return 0
    { dpkg -S "$path" || dpkg -S "$(realpath "$path")"; } 2>/dev/null | head -1 | cut -d: -f1
}
dpkg-deb --extract "$deb" "$out/root"
module=usr/lib/kestrolyn/kestrolyn-cups.so
for program in usr/bin/kestrolyn usr/bin/kestrolyn-send "$module"; do
    for library in $(objdump -p "$out/root/$program" | awk '/NEEDED/ {print $2}'); do
        owner=$(owner_of "$library")
        [ -z "$owner" ] || depends_on "$owner" ||
            fail "$program needs $library of $owner, which Depends lacks: $depends"
    done
done

# The spooler backend is the module's alone: the programs start without libcups, and find the
# module in its place when the spooler is first used (a scheduler that is not there answers).
for program in kestrolyn kestrolyn-send; do
    ! objdump -p "$out/root/usr/bin/$program" | grep -q 'NEEDED *libcups' ||
        fail "$program links libcups itself"
done
objdump -p "$out/root/$module" | grep -q 'NEEDED *libcups' || fail "$module does not link libcups"
list_status=0
list=$(CUPS_SERVER="$out/no-cupsd.sock" "$out/root/usr/bin/kestrolyn-send" --list-printers 2>&1) ||
    list_status=$?
if [ "$list_status" != 4 ] || ! grep -q 'The print scheduler cannot be reached' <<<"$list"; then
    fail "the installed kestrolyn-send does not reach the spooler through its module: $list"
fi

# The same files as the install tree, owned by root, programs executable and stripped.
diff -u "$source_dir/tests/packaging/installed-files.txt" \
    <(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {sub(/^\.\//, "", $6); print $6}' |
        LC_ALL=C sort) || fail "package contents differ from tests/packaging/installed-files.txt"
dpkg-deb --contents "$deb" | awk '$2 != "root/root" {exit 1}' || fail "files not owned by root"
for program in kestrolyn kestrolyn-send; do
    [ "$(stat -c %a "$out/root/usr/bin/$program")" = 755 ] || fail "$program is not 0755"
    file "$out/root/usr/bin/$program" | grep -q ', stripped' || fail "$program is not stripped"
done
# The distribution's hardening: position-independent programs, relocations read-only and bound
# at start, checked string functions and a stack protector.
for program in kestrolyn kestrolyn-send; do
    [ "$hardened" = 1 ] || break
    binary=$out/root/usr/bin/$program
    readelf -h "$binary" | grep -q 'Type: *DYN' || fail "$program is not position-independent"
    readelf -lW "$binary" | grep -q GNU_RELRO || fail "$program has no relro"
    readelf -dW "$binary" | grep -Eq '\((BIND_NOW|FLAGS_1)\).*NOW' || fail "$program is not bindnow"
    symbols=$(objdump -T "$binary")
    grep -q '__[a-z]*_chk' <<<"$symbols" || fail "$program calls no checked (fortified) function"
    grep -q '__stack_chk_fail' <<<"$symbols" || fail "$program has no stack protector"
done

# lintian, as the distribution checks its own packages: no error (its warnings are advice).
if command -v lintian >/dev/null; then
    lintian "$deb" >"$out/lintian.log" 2>&1 || true
    ! grep '^E:' "$out/lintian.log" || fail "lintian reports errors (above)"
elif [ -n "${CI:-}" ]; then
    fail "lintian is missing (scripts/install-deps.sh installs it)"
fi
echo "package checked: $(basename "$deb"), Depends: $depends"
