#!/usr/bin/env bash
# Runs the benchmarks against a capture printer and a private print scheduler, and writes
# bench/RESULTS.md. Needs about 1.2 GiB of free space in the temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
work=$(mktemp -d)
chmod 755 "$work" # the scheduler's backends run as its own user and must reach its spool
trap 'scripts/private-cupsd.sh stop "$work/cups"; rm -rf "$work"' EXIT
cmake --build "$build" --target kestrolyn kestrolyn-send kestrolyn-bench bare-send minimal-qt \
    spooler-run cancel-latency hash-bench small-job-bench >/dev/null
export "$(scripts/private-cupsd.sh start "$work/cups")"
"$build/bench/kestrolyn-bench" "$build" "$work" "$CUPS_SERVER" bench/RESULTS.md "${ROUNDS:-11}"
{
    BUILD=$build bench/fleet.sh
    echo
    echo "## Hashing and small jobs"
    echo
    echo "| benchmark | throughput | against the portable engine |"
    echo "|---|---|---|"
    "$build/bench/hash-bench"
    echo
    echo "| benchmark | reference | ours | reference | ratio | target |"
    echo "|---|---|---|---|---|---|"
    "$build/bench/small-job-bench" "$build/tools/kestrolyn-send" "$work" "${ROUNDS:-31}"
    # The table says what was met; the analysis says what stands in the way of the rest.
    echo
    sed -n '/^## Where the time goes/,$p' bench/README.md
} >> bench/RESULTS.md
