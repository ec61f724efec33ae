#!/bin/sh
# The build's two readers of the image, given the SHA-1 it held when it was
# checked, build from those bytes only: other bytes write nothing, exit 1 and
# say so; the same bytes build as ever.
#   checked_sha1_check.sh ROM_IDENTITY GENESIS_CODEGEN
set -u
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
head -c 1048576 /dev/zero >"$t/game.bin"
printf 'SEGA MEGA DRIVE ' | dd of="$t/game.bin" bs=1 seek=256 conv=notrunc 2>/dev/null
good=$(sha1sum <"$t/game.bin" | cut -c 1-40)
other=$(printf 'another image' | sha1sum | cut -c 1-40)
fail=0
# tool | the SHA-1 given | exit wanted | the file it writes
while IFS='|' read -r tool sha want made; do
    rm -rf "$t/out"
    mkdir "$t/out"
    case $tool in
        identity) out=$("$1" --check-size 1048576 --sha1 "$sha" --name game --header "$t/out/id.h" "$t/game.bin" 2>&1) ;;
        codegen) out=$("$2" --rom "$t/game.bin" --out "$t/out" --stamp "$t/out/stamp" --sha1 "$sha" --quiet 2>&1) ;;
    esac
    code=$?
    [ "$code" -eq "$want" ] || { echo "FAIL $tool, $sha: exit $code (want $want): $out"; fail=1; }
    if [ "$want" -eq 0 ]; then
        [ -s "$t/out/$made" ] || { echo "FAIL $tool: wrote no $made"; fail=1; }
    else
        [ -z "$(ls -A "$t/out")" ] || { echo "FAIL $tool: wrote $(ls "$t/out") from other bytes"; fail=1; }
        case $out in
            *"$t/game.bin changed since it was checked (SHA-1 $good, checked $sha)"*) ;;
            *) echo "FAIL $tool: said: $out"; fail=1 ;;
        esac
    fi
done <<CASES
identity|$other|1|id.h
identity|$good|0|id.h
codegen|$other|1|stamp
codegen|$good|0|stamp
CASES
[ "$fail" -eq 0 ] && echo "other bytes are refused, the checked ones built"
exit "$fail"
