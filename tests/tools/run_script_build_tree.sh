#!/bin/sh
# scripts/run and the game's build tree: an image path CMake cannot take as it
# stands (a ';' splits it as a list) still builds, a configure that fails
# leaves no tree that later runs take for a built game and keeps a game built
# before, and the first-build note is said on a first build only. Stand-ins
# for cmake (a configure fails as CMake's does on a ';' in the image's value,
# or when asked, and writes its cache either way), ninja and the game, in a
# copy of the script in a scratch folder (run_script_stand_ins.sh).
#   run_script_build_tree.sh SOURCE_DIR
set -u
. "$(dirname "$0")/run_script_stand_ins.sh"
stand_ins "$1"
mkdir -p "$t/in/a;b" "$t/in/plain"
image "$t/in/a;b/game.bin" one
image "$t/in/plain/game.bin" two

cache() { cat "$t/repo/build-game/CMakeCache.txt" 2>/dev/null; }

# A ';' in the image's path: CMake is given a plain name that leads to the
# image, and the game gets the image's own path.
semi="$t/in/a;b/game.bin"
run "$semi" --max-frames 5
given=$(printf '%s\n' "$calls" | sed -n 's/^configure //p')
expect "a ';' path builds" [ "$code" -eq 0 ]
expect "CMake gets no ';'" sh -c "! printf '%s' '$given' | grep -q ';'"
expect "the name CMake gets holds the image's bytes" cmp -s "$given" "$semi"
expect "the game starts with the image's path" has "$calls" "genesis $semi --max-frames 5"
expect "first build said" has "$out" "(the first build translates and compiles the whole game)"

# The same image again: nothing configured or built, nothing said about building.
run "$semi"
expect "same image: no build" [ "$calls" = "build genesis_routines_evidence
genesis $semi" ]
expect "same image: nothing said" sh -c "! printf '%s' \"\$1\" | grep -q Building" - "$out"

# Another image for the tree that holds a game: it is built, not called a first build.
run "plain/game.bin"
expect "another image: built" has "$calls" "build genesis"
expect "another image: said" has "$out" "Building the game for $t/in/plain/game.bin (its routines"
expect "another image: not a first build" sh -c "! printf '%s' \"\$1\" | grep -q 'first build'" - "$out"

# A configure that fails on a tree with a game keeps that game: the cache
# comes back with its time, and a run without an image starts that game.
before=$(ls -l --time-style=+%s.%N "$t/repo/build-game/CMakeCache.txt"; cache)
: >"$t/fail"
run "$semi"
rm -f "$t/fail"
expect "failed configure: exit 1" [ "$code" -eq 1 ]
expect "failed configure: said" has "$out" "could not be configured; the game built before is kept"
expect "failed configure: cache kept" [ "$(ls -l --time-style=+%s.%N "$t/repo/build-game/CMakeCache.txt"; cache)" = "$before" ]
run
expect "after it, the game built before starts" [ "$code" -eq 0 ] && expect "no configure" [ "$calls" = "build genesis_routines_evidence
genesis " ]

# A ';' in the data directory's path: the evidence list CMake gets holds
# the four files, in a folder that leads to the data directory.
mkdir "$t/data;dir"
export GENESIS_USER_DIR="$t/data;dir"
run plain/game.bin
unset GENESIS_USER_DIR
first=$(cut -d ';' -f 1 "$t/evidence")
expect "a ';' data directory: four evidence files" [ "$(tr ';' '\n' <"$t/evidence" | grep -c '/[a-z_]*\.toml$')" -eq 4 ] &&
    expect "a ';' data directory: nothing else" [ "$(tr ';' '\n' <"$t/evidence" | wc -l)" -eq 4 ]
expect "a ';' data directory: they lie in it" [ "$(readlink -f "$(dirname "$first")")" = "$t/data;dir" ]

# A configure that fails in a tree that never held a game leaves nothing a
# later run takes for one: without an image it asks for one again.
rm -rf "$t/repo/build-game"
: >"$t/fail"
run "$semi"
rm -f "$t/fail"
expect "first configure fails: exit 1" [ "$code" -eq 1 ]
run
expect "then no game is taken as built" [ "$code" -eq 1 ]
expect "then it asks for the image" has "$out" "start it with: scripts/run path/to/rom.bin"
expect "then nothing is built" [ -z "$calls" ]
[ "$fail" -eq 0 ] && echo "all cases passed"
exit "$fail"
