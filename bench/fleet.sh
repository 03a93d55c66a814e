#!/usr/bin/env bash
# The fleet benchmarks: prints their rows of the results table. PRINTERS and MIB size the
# throughput run (64 printers x 10 MiB by default), DESTINATIONS, SILENT and PARALLEL the scale
# run (1000 ports, 8 of them silent, 64 at once by default). Each silent port holds its
# connect for the whole connect bound (21 s).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
cmake --build "$build" --target fleet-bench kestrolyn-send >/dev/null
echo
echo "## Many printers at once"
echo
echo "One run each; the machine is shared with other work, so the figures are noisy."
echo
echo "| benchmark | reference | ours | reference | ratio | target | met |"
echo "|---|---|---|---|---|---|---|"
status=0
"$build/bench/fleet-bench" throughput "$build/tools/kestrolyn-send" "${PRINTERS:-64}" \
    "${MIB:-10}" || status=1
"$build/bench/fleet-bench" scale "${DESTINATIONS:-1000}" "${SILENT:-8}" "${PARALLEL:-64}" ||
    status=1
exit "$status"
