#!/usr/bin/env bash
# The program at work on this machine alone: a capture printer listens on a free loopback
# port, Kestrolyn sends it a sample file from the command line and ends, and the bytes are
# compared. Then a macro invocation and the same file go through a raw queue of a private
# print scheduler to the same kind of printer.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
work=$(mktemp -d)
chmod 755 "$work" # the scheduler's backends run as its own user and must reach its spool
cleanup() {
    # Everything that writes below the folder has ended before it is removed.
    local pid
    for pid in ${printer:-} ${spooled:-}; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    scripts/private-cupsd.sh stop "$work/cups" || true
    rm -rf "$work"
}
trap cleanup EXIT
[ -n "${DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen
export KESTROLYN_REGISTRY="$work/registry.sqlite3"

start_printer() { # folder log -> port
    mkdir -p "$1"
    "$build/tools/capture-printer" --dir "$1" --jobs "$3" --timeout 60 > "$2" &
    for _ in $(seq 100); do grep -q listening "$2" && break; sleep 0.05; done
}

head -c 300000 /dev/urandom > "$work/sample.prn"
start_printer "$work/direct" "$work/direct.log" 1
printer=$!
port=$(awk '/listening/ {print $2}' "$work/direct.log")
echo "capture printer on 127.0.0.1:$port"
echo "\$ kestrolyn -IP 127.0.0.1:$port sample.prn -CLOSE"
"$build/src/kestrolyn" -IP "127.0.0.1:$port" "$work/sample.prn" -CLOSE
wait "$printer"
cmp "$work/sample.prn" "$work/direct/job-0001.prn"
echo "file: $(stat -c %s "$work/direct/job-0001.prn") bytes arrived unchanged"

start_printer "$work/spooled" "$work/spooled.log" 2
spooled=$!
sport=$(awk '/listening/ {print $2}' "$work/spooled.log")
export "$(scripts/private-cupsd.sh start "$work/cups")"
/usr/sbin/lpadmin -h "$CUPS_SERVER" -p demo -E -v "socket://127.0.0.1:$sport" 2>/dev/null
"$build/tools/kestrolyn-send" --macro 5 spooler:demo
"$build/tools/kestrolyn-send" spooler:demo "$work/sample.prn"
# The scheduler delivers on its own time: wait for both jobs, bounded.
for _ in $(seq 600); do [ -f "$work/spooled/job-0002.prn" ] && break; sleep 0.1; done
wait "$spooled"
printf 'macro 5 through the raw queue: '
od -An -c "$work/spooled/job-0001.prn" | tr -s ' ' | tr -d '\n'
echo
cmp "$work/sample.prn" "$work/spooled/job-0002.prn"
echo "file through the raw queue: $(stat -c %s "$work/spooled/job-0002.prn") bytes arrived unchanged"
