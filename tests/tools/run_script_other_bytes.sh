#!/bin/sh
# scripts/run tells images apart by their bytes, not by their times: another
# image put in the built one's place with an older time (cp -p, tar x,
# rsync -t, a backup restored) is built, and the same image with a newer
# time is not. Stand-ins for cmake, ninja (which, going by times, never has
# work) and the game.
#   run_script_other_bytes.sh SOURCE_DIR
set -u
. "$(dirname "$0")/run_script_stand_ins.sh"
stand_ins "$1"
img="$t/in/game.bin"
image "$img" first
image "$t/other.bin" second
touch -d '2001-01-01 00:00' "$t/other.bin"
identity() { sed -n 's/.*kSha1\[\] = "\([0-9a-f]*\)".*/\1/p' "$t/repo/build-game/generated/game_identity.h"; }
run "$img"
expect "the first build" [ "$(identity)" = "$(sha1sum <"$img" | cut -c 1-40)" ]

cp -p "$t/other.bin" "$img"
run "$img" --max-frames 5
expect "older bytes: said" has "$out" "Building the game for $img (its routines are translated"
expect "older bytes: translated" [ "$(cat "$t/translated")" = "$(sha1sum <"$t/other.bin" | cut -c 1-40)" ]
expect "older bytes: built" [ "$(identity)" = "$(sha1sum <"$t/other.bin" | cut -c 1-40)" ]
expect "older bytes: started" has "$calls" "genesis $img --max-frames 5"

# The same bytes with a newer time: nothing configured, built or said.
touch "$img"
run "$img"
expect "a newer time: nothing built" [ "$calls" = "build genesis_routines_evidence
genesis $img" ]
expect "a newer time: nothing said" lacks "$out" "Building"
[ "$fail" -eq 0 ] && echo "all cases passed"
exit "$fail"
