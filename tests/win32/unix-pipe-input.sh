#!/usr/bin/env bash
# A Windows program with a Unix pipe as its standard input, as a shell's pipeline gives it
# under Wine (where PeekNamedPipe refuses such a handle):
#   unix-pipe-input.sh send KESTROLYN_SEND_EXE WINE_RUN   kestrolyn-send.exe sends the pipe's
#                                                         bytes to a file; they must be the same
#   unix-pipe-input.sh read TEST_EXE WINE_RUN             the test program reads the pipe and
#                                                         compares it with KESTROLYN_PIPE_EXPECTED
set -euo pipefail
mode=$1 program=$2 wine_run=$3
dir=$(mktemp -d "${TMPDIR:-/tmp}/kestrolyn-unix-pipe-XXXXXX")
trap 'rm -rf "$dir"' EXIT
windows_dir="Z:${dir//\//\\}"
# More than a pipe holds, so the reader waits for the writer between reads; every byte value.
head -c 300000 /dev/urandom > "$dir/job.prn"
status=0
case "$mode" in
send)
    : > "$dir/received.prn"
    head -c 300000 "$dir/job.prn" | "$wine_run" "$program" "file:$windows_dir\\received.prn" - ||
        status=$?
    ;;
read)
    head -c 300000 "$dir/job.prn" |
        KESTROLYN_PIPE_EXPECTED="$windows_dir\\job.prn" "$wine_run" "$program" || status=$?
    ;;
*)
    echo "usage: unix-pipe-input.sh send|read PROGRAM WINE_RUN" >&2
    exit 2
    ;;
esac
if [ "$status" -ne 0 ]; then
    echo "$(basename "$program") exited with $status" >&2
    exit 1
fi
if [ "$mode" = send ]; then
    cmp "$dir/job.prn" "$dir/received.prn"
fi
