#!/usr/bin/env bash
# Fails when a file of src/ includes a header of a layer above its own. The layers, from the
# bottom: platform <- ports <- destinations <- jobs <- app <- ui and controls <- main.cpp, the
# window on Windows (win32ui) beside ui, on app, and the command line (cli) beside app, on jobs.
# Each may include its own headers and those of the layers below it, nothing else of src/.
set -euo pipefail
cd "$(dirname "$0")/../src"
declare -A below=(
    [platform]=""
    [ports]="platform"
    [destinations]="platform ports"
    [jobs]="platform ports destinations"
    [app]="platform ports destinations jobs"
    [cli]="platform ports destinations jobs"
    [controls]="platform ports destinations jobs"
    [ui]="platform ports destinations jobs app controls"
    [win32ui]="platform ports destinations jobs app"
    [.]="platform ports destinations jobs app controls ui"
)
src=$(pwd)
failed=0
while IFS= read -r -d '' file; do
    layer=$(dirname "$file" | cut -d/ -f2)
    [ "$(dirname "$file")" = . ] && layer=.
    while IFS= read -r header; do
        # A header of the file's own folder is of its own layer.
        case $header in */*) ;; *) continue ;; esac
        # A quoted include is looked up beside the file first, then from src/.
        resolved=$(realpath -m "$(dirname "$file")/$header")
        [ -e "$resolved" ] || resolved=$(realpath -m "$src/$header")
        case $resolved in
        "$src"/*/*) target=${resolved#"$src"/} target=${target%%/*} ;;
        *) continue ;;
        esac
        [ "$target" = "$layer" ] && continue
        [ -d "$src/$target" ] || continue
        if [[ " ${below[$layer]} " != *" $target "* ]]; then
            echo "src/${file#./}: includes $header, of the layer $target above $layer" >&2
            failed=1
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find . \( -name '*.cpp' -o -name '*.h' \) -print0)
exit "$failed"
