#!/usr/bin/env bash
# The Windows stage's fixture, run by CTest before and after the Windows tests:
#   wine-stage.sh setup STATE_DIR STAGE_SERVER   makes the stage, writes STATE_DIR/env
#   wine-stage.sh cleanup STATE_DIR              stops and removes what setup made
# The stage lives in one temporary folder: a Wine prefix of its own (never the user's), the
# tests' private cupsd with the raw queue KestrolynRaw (Wine's spooler lists the scheduler's
# queues when a program starts, so the queue exists before any test; a test points it at its own
# capture printer), and the stage server (tests/win32/host).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

setup() {
    local state=$1 server=$2 root port
    cleanup "$state"
    mkdir -p "$state"
    root=$(mktemp -d "${TMPDIR:-/tmp}/kestrolyn-wine-XXXXXX")
    chmod 755 "$root" # the scheduler's backends run as its own user
    echo "$root" > "$state/root"
    export WINEPREFIX=$root/prefix
    "$wine64" wineboot --init > "$root/wineboot.log" 2>&1
    "$wineserver" -w
    # Then a server that stays for the whole stage: by default it ends 3 s after the last
    # program, and each test program would pay seconds to start it and Wine's services again.
    # The services are started here, the remote procedure call service among them: without it
    # every program that loads the spooler waits 10 s for it.
    "$wineserver" -p > "$root/wineserver.log" 2>&1 < /dev/null
    "$wine64" net start rpcss >> "$root/wineboot.log" 2>&1 || true # "already running" fails too
    local cups
    cups=$("$here/private-cupsd.sh" start "$root/cups")
    export "${cups?}"
    /usr/sbin/lpadmin -h "$CUPS_SERVER" -p KestrolynRaw -E -v socket://127.0.0.1:9
    "$server" --root "$root" --prefix "$WINEPREFIX" > "$root/stage.out" 2>&1 &
    echo $! > "$root/stage.pid"
    for _ in $(seq 200); do
        port=$(sed -n 's/^listening \([0-9]*\)$/\1/p' "$root/stage.out")
        [ -n "$port" ] && break
        sleep 0.025
    done
    [ -n "$port" ] || { echo "the stage server did not start" >&2; exit 1; }
    printf 'WINEPREFIX=%s\nCUPS_SERVER=%s\nKESTROLYN_STAGE_PORT=%s\n' \
        "$WINEPREFIX" "$CUPS_SERVER" "$port" > "$state/env"
    echo "stage ready in $root"
}

cleanup() {
    local state=$1 root
    [ -f "$state/root" ] || { rm -rf "$state"; return 0; }
    root=$(cat "$state/root")
    if [ -f "$root/stage.pid" ]; then
        kill "$(cat "$root/stage.pid")" 2>/dev/null || true
    fi
    "$here/private-cupsd.sh" stop "$root/cups"
    WINEPREFIX=$root/prefix "$wineserver" -k 2>/dev/null || true
    rm -rf "$root" "$state"
}

case "${1:-}" in
setup) setup "$2" "$3" ;;
cleanup) cleanup "$2" ;;
*)
    echo "usage: wine-stage.sh setup STATE_DIR STAGE_SERVER | cleanup STATE_DIR" >&2
    exit 2
    ;;
esac
