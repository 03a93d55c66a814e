#!/usr/bin/env bash
# Starts the capture printer on a free loopback port, sends a sample file and a macro
# invocation to it, and shows that the bytes arrived unchanged.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
work=$(mktemp -d)
trap 'kill "$printer" 2>/dev/null || true; rm -rf "$work"' EXIT
head -c 300000 /dev/urandom > "$work/sample.prn"
"$build/tools/capture-printer" --dir "$work" --jobs 2 --timeout 60 > "$work/printer.log" &
printer=$!
for _ in $(seq 100); do grep -q listening "$work/printer.log" && break; sleep 0.05; done
port=$(awk '/listening/ {print $2}' "$work/printer.log")
echo "capture printer on 127.0.0.1:$port"
"$build/tools/kestrolyn-send" "IP:127.0.0.1:$port" file "$work/sample.prn"
"$build/tools/kestrolyn-send" "IP:127.0.0.1:$port" macro 5
wait "$printer"
cmp "$work/sample.prn" "$work/job-0001.prn" && echo "file: $(stat -c %s "$work/job-0001.prn") bytes arrived unchanged"
printf 'macro 5: '; od -An -c "$work/job-0002.prn" | tr -s ' ' | tr -d '\n'; echo
