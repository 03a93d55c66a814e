#!/usr/bin/env bash
# kestrolyn-send.exe with a Unix pipe as its standard input, as a shell's pipeline gives it
# under Wine (where PeekNamedPipe refuses such a handle): every byte reaches the destination.
#   unix-pipe-input.sh KESTROLYN_SEND_EXE WINE_RUN
set -euo pipefail
program=$1 wine_run=$2
dir=$(mktemp -d "${TMPDIR:-/tmp}/kestrolyn-unix-pipe-XXXXXX")
trap 'rm -rf "$dir"' EXIT
: > "$dir/received.prn"
windows_name="Z:${dir//\//\\}\\received.prn"
# More than a pipe holds, so the program waits for the writer between reads; every byte value.
status=0
head -c 300000 /dev/urandom | tee "$dir/job.prn" |
    "$wine_run" "$program" "file:$windows_name" - || status=$?
if [ "$status" -ne 0 ]; then
    echo "kestrolyn-send.exe exited with $status" >&2
    exit 1
fi
cmp "$dir/job.prn" "$dir/received.prn"
