#!/usr/bin/env bash
# Runs a Windows program under Wine on the stage that scripts/wine-stage.sh made: CTest's
# emulator for the Windows build. KESTROLYN_WINE_STATE names the stage's state folder.
set -euo pipefail
state=${KESTROLYN_WINE_STATE:-}
if [ -z "$state" ] || [ ! -f "$state/env" ]; then
    echo "wine-run.sh: no Windows stage; run the tests through ctest, whose fixture makes it" >&2
    exit 1
fi
set -a
# shellcheck source=/dev/null
. "$state/env"
set +a
export WINEDEBUG=-all
exec "$(command -v wine64 || echo /usr/lib/wine/wine64)" "$@"
