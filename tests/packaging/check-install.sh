#!/usr/bin/env bash
# Installs the build into a scratch root, as a package would (prefix /usr under DESTDIR), and
# checks what a desktop and a shell find there.
#   check-install.sh SOURCE_DIR BUILD_DIR SCRATCH_ROOT VERSION
set -euo pipefail
source_dir=$1
build=$2
root=$3
version=$4
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null

# Exactly the expected files: a stray test tool or library would show here.
diff -u "$source_dir/tests/packaging/installed-files.txt" \
    <(cd "$root" && find . -type f -printf '%P\n' | LC_ALL=C sort) ||
    fail "installed files differ from tests/packaging/installed-files.txt"

for program in kestrolyn kestrolyn-send; do
    [ -x "$root/usr/bin/$program" ] || fail "$program is not executable"
done
[ "$("$root/usr/bin/kestrolyn-send" --version)" = "kestrolyn-send (Kestrolyn) $version" ] ||
    fail "the installed kestrolyn-send does not give version $version"

desktop=$root/usr/share/applications/kestrolyn.desktop
grep -qx 'Exec=kestrolyn %F' "$desktop" || fail "the menu entry does not pass files with %F"
grep -qx 'Icon=kestrolyn' "$desktop" || fail "the menu entry does not name the icon"
grep -qx 'Categories=Utility;Printing;' "$desktop" || fail "the menu entry's categories"
# The print languages people open with it, by the names shared-mime-info gives them (it has
# none for PJL, which comes in files of PCL).
grep -qx 'MimeType=application/vnd.hp-pcl;application/postscript;' "$desktop" ||
    fail "the menu entry's MimeType"
mime_db=/usr/share/mime/packages/freedesktop.org.xml
if [ -f "$mime_db" ]; then
    for type in application/vnd.hp-pcl application/postscript; do
        grep -q "<mime-type type=\"$type\">" "$mime_db" || fail "shared-mime-info has no $type"
    done
fi
if command -v desktop-file-validate >/dev/null; then
    # Hints are advice; errors and warnings are not.
    report=$(desktop-file-validate "$desktop" || true)
    if grep -Eq ': (error|warning):' <<<"$report"; then
        fail "desktop-file-validate: $report"
    fi
elif [ -n "${CI:-}" ]; then
    fail "desktop-file-validate is missing (scripts/install-deps.sh installs it)"
fi

# The software centre's description: valid for appstreamcli, naming the menu entry and the
# version being installed.
metainfo=$root/usr/share/metainfo/invalid.quillmar.kestrolyn.metainfo.xml
grep -q '<id>invalid.quillmar.kestrolyn</id>' "$metainfo" || fail "the metainfo's id"
grep -q '<launchable type="desktop-id">kestrolyn.desktop</launchable>' "$metainfo" ||
    fail "the metainfo does not name the menu entry"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
if command -v appstreamcli >/dev/null; then
    report=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli: $report"
elif [ -n "${CI:-}" ]; then
    fail "appstreamcli is missing (scripts/install-deps.sh installs it)"
fi

# Debian's machine-readable copyright file, whose licence text is the project's LICENSE.
doc=$root/usr/share/doc/kestrolyn
head -1 "$doc/copyright" |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not machine-readable"
# The text is the second "License: Expat" paragraph's, indented, "." for an empty line.
diff <(awk '/^License: Expat$/ {n++; next} n == 2' "$doc/copyright" | sed 's/^ //; s/^\.$//') \
    <(tail -n +5 "$source_dir/LICENSE") >/dev/null ||
    fail "the copyright file's licence text is not LICENSE's"
# The changelog, whose newest entry is the version being installed.
gzip -t "$doc/changelog.gz" || fail "the changelog is not gzip"
[ "$(zcat "$doc/changelog.gz" | head -1 | cut -d' ' -f1-2)" = "kestrolyn ($version)" ] ||
    fail "the changelog's newest entry is not version $version"

# The completion bash-completion loads for kestrolyn-send: it parses, and it completes it.
completion=$root/usr/share/bash-completion/completions/kestrolyn-send
bash -c 'source "$1" && complete -p kestrolyn-send' _ "$completion" >/dev/null ||
    fail "the bash completion does not complete kestrolyn-send"

# Each PNG is as large as its folder says: width and height are bytes 16 to 23 of the file.
for size in 16 32 48 256; do
    png=$root/usr/share/icons/hicolor/${size}x${size}/apps/kestrolyn.png
    [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
        fail "$png is no PNG"
    read -r width height < <(od -An -tu4 --endian=big -j16 -N8 "$png")
    if [ "$width" != "$size" ] || [ "$height" != "$size" ]; then
        fail "$png is ${width}x$height, not ${size}x$size"
    fi
done
# The window shows the same picture as the 32 px icon.
cmp -s "$root/usr/share/icons/hicolor/32x32/apps/kestrolyn.png" \
    "$source_dir/src/ui/resources/kestrolyn.png" ||
    fail "src/ui/resources/kestrolyn.png is not what tools/make_icon.py draws at 32 px"
svg=$root/usr/share/icons/hicolor/scalable/apps/kestrolyn.svg
python3 -c 'import sys, xml.etree.ElementTree as t
root = t.parse(sys.argv[1]).getroot()
sys.exit(root.tag != "{http://www.w3.org/2000/svg}svg")' "$svg" || fail "$svg is no SVG"

for page in kestrolyn kestrolyn-send; do
    man=$root/usr/share/man/man1/$page.1.gz
    gzip -t "$man" || fail "$man is not gzip"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$man" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man $page: $warnings"
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$man" 2>/dev/null | col -b)
    grep -q "^NAME" <<<"$text" || fail "man $page has no NAME section"
    grep -q "Kestrolyn $version" <<<"$text" || fail "man $page is not of version $version"
    zcat "$man" | head -1 | grep -qE '^\.TH [^ ]+ 1 "[0-9]{4}-[0-9]{2}-[0-9]{2}" ' ||
        fail "man $page has no date: $(zcat "$man" | head -1)"
done
# Every option of kestrolyn-send's help is in its manual page.
send_text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l \
    "$root/usr/share/man/man1/kestrolyn-send.1.gz" 2>/dev/null | col -b)
for option in $("$root/usr/bin/kestrolyn-send" --help | grep -oE -- '--[a-z][a-z-]+' | sort -u); do
    grep -q -- "$option" <<<"$send_text" || fail "man kestrolyn-send lacks $option"
done
echo "install tree checked: $(wc -l < "$source_dir/tests/packaging/installed-files.txt") files"
