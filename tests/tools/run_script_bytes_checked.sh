#!/bin/sh
# scripts/run builds the bytes it checked: the build is given a copy of them,
# and an image written while the game is built (a stand-in build step writes
# other bytes over it) stops the build with one line saying why. The game
# built before stays, its identity and program as they were, and a run
# without an image still plays the image it was built for. One cut short
# while it is read is refused. Stand-ins for cmake, ninja, stat and the game.
#   run_script_bytes_checked.sh SOURCE_DIR
set -u
. "$(dirname "$0")/run_script_stand_ins.sh"
stand_ins "$1"
img="$t/in/game.bin"
image "$img" built
image "$t/checked.bin" checked
image "$t/written.bin" written
sha() { sha1sum <"$1" | cut -c 1-40; }
kept() { cat "$t/repo/build-game/generated/game_identity.h" "$t/repo/build-game/host/genesis"; }
printf '%s' "$img" >"$t/flip_to"

# No game yet: the build stops, and no game is left to start.
cp "$t/checked.bin" "$img"
cp "$t/written.bin" "$t/flip"
run "$img"
expect "first build: stopped" [ "$code" -eq 1 ]
expect "first build: said" has "$out" "$img changed during the build (it held SHA-1 $(sha "$t/checked.bin") when checked); the build stopped"
expect "first build: nothing started" lacks "$calls" genesis\ 
expect "first build: no game" [ ! -e "$t/repo/build-game/host/genesis" ]

image "$img" built
run "$img"
expect "the game built" [ "$code" -eq 0 ]
before=$(kept)

# Other bytes checked, then written over while the game is built for them.
cp "$t/checked.bin" "$img"
cp "$t/written.bin" "$t/flip"
run "$img" --max-frames 5
expect "written: stopped" [ "$code" -eq 1 ]
expect "written: the checked bytes translated" [ "$(cat "$t/translated")" = "$(sha "$t/checked.bin")" ]
expect "written: one line says why" [ "$out" = "Building the game for $img (its routines are translated and compiled; the rest was built before)
scripts/run: $img changed during the build (it held SHA-1 $(sha "$t/checked.bin") when checked); the build stopped and the game built before is kept" ]
expect "written: not linked" [ "$(printf '%s\n' "$calls" | grep -cx 'build genesis')" -eq 0 ]
expect "written: nothing started" lacks "$calls" genesis\ 
expect "written: the game built before is kept" [ "$(kept)" = "$before" ]

# An image cut short between the look at its size and its read (a stand-in
# stat gives the size it had): refused, nothing built.
printf '#!/bin/sh\n[ "$1" = -L ] && { echo 1048576; exit 0; }\nexec %s "$@"\n' "$(command -v stat)" >"$t/bin/stat"
chmod +x "$t/bin/stat"
head -c 1000 "$t/checked.bin" >"$img"
run "$img"
rm "$t/bin/stat"
expect "cut short: refused" [ "$code" -eq 1 ]
expect "cut short: said" has "$out" "$img changed while it was read; nothing was built from it"
expect "cut short: nothing configured or built" [ -z "$calls" ]
expect "cut short: the game built before is kept" [ "$(kept)" = "$before" ]

# The image back as it was built: played as the game built before.
image "$img" built
run --max-frames 5
read_raw "$t/game_arg"
expect "back: started" [ "$code" -eq 0 ]
expect "back: given its image" [ "$raw" = "$img" ]
expect "back: not called changed" lacks "$out" "changed"
[ "$fail" -eq 0 ] && echo "all cases passed"
exit "$fail"
