#!/usr/bin/env bash
# clang-tidy, in parallel, over the files of a compile database that lie below the given
# folders (or of a unity build's batches of them); .clang-tidy says which checks. Prints the
# findings and fails when there are any.
#   scripts/tidy.sh BUILD_DIR FOLDER...     for example: scripts/tidy.sh build src tests
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
shift
folders=$(IFS='|' && echo "$*")
log=$dir/clang-tidy.log
start=$SECONDS
# In a unity build the database names the batches below the build folder, not the sources.
files="^$PWD/($folders)/|^$(cd "$dir" && pwd)/($folders)/.*/Unity/unity_"
if ! run-clang-tidy -quiet -j "$(nproc)" -p "$dir" "$files" >"$log" 2>&1; then
    grep -v -e '^clang-tidy' -e ' warnings generated\.$' "$log" | sed 's/\x1b\[[0-9;]*m//g' >&2 || true
    echo "clang-tidy found problems in $*; all of its output: $log" >&2
    exit 1
fi
echo "clang-tidy: $* clean ($((SECONDS - start)) s)"
