#!/usr/bin/env bash
# The targets that make build builds for demo, run, screenshot and package: they make every
# installed file, and not one of them needs a test or the test framework to be built.
#   check-product.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Read from the Makefile itself: a make run inside the test run inherits the outer make's
# flags and may say more on standard output than the list.
read -ra targets < <(sed -n 's/^PRODUCT_TARGETS := //p' "$source_dir/Makefile")
((${#targets[@]})) || fail "the Makefile names no PRODUCT_TARGETS"
# Every target of an install rule is among them.
for needed in kestrolyn kestrolyn-send kestrolyn_cups desktop_files; do
    printf '%s\n' "${targets[@]}" | grep -qxF "$needed" || fail "make build leaves out $needed"
done
# Every command that building them runs, up to date or not.
commands=$(ninja -C "$build" -t commands "${targets[@]}") || fail "ninja does not know ${targets[*]}"
grep -q 'kestrolyn-send' <<<"$commands" || fail "no command builds kestrolyn-send"
tests_built=$(grep -E '/tests/|gtest|gmock' <<<"$commands" || true)
[ -z "$tests_built" ] || fail "make build builds tests: $(head -c 300 <<<"$tests_built")"
echo "make build: ${targets[*]}, $(wc -l <<<"$commands") commands, no test among them"
