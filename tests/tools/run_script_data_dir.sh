#!/bin/sh
# scripts/run gives the build the evidence files of the data directory in
# effect, with an image named or without one: GENESIS_USER_DIR when set,
# else the program's folder, configured again only when that changes; a
# configure that fails without an image starts the game built before.
# Stand-ins for cmake, ninja and the game.
#   run_script_data_dir.sh SOURCE_DIR
set -u
. "$(dirname "$0")/run_script_stand_ins.sh"
stand_ins "$1"
img="$t/in/game.bin"
image "$img" built
mkdir "$t/one" "$t/two"
# The folder the build's evidence files lie in, for each of the four.
folders() { tr ';' '\n' <"$t/evidence" | sed 's|/[a-z_]*\.toml$||' | sort -u; }
tables() { tr ';' '\n' <"$t/evidence" | sed 's|.*/||' | tr '\n' ' '; }

export GENESIS_USER_DIR="$t/one"
run "$img"
expect "named, first folder" [ "$(folders)" = "$t/one" ]
expect "the four tables" [ "$(tables)" = "dispatch_misses.toml floor_coverage.toml interior_label_misses.toml floor_unsafe.toml " ]
# what | GENESIS_USER_DIR ("-" for unset) | the image ("-" for none) | the folder | configured
while IFS='|' read -r what dir name folder configured; do
    if [ "$dir" = - ]; then unset GENESIS_USER_DIR; else export GENESIS_USER_DIR="$dir"; fi
    if [ "$name" = - ]; then run; else run "$name"; fi
    expect "$what: started" [ "$code" -eq 0 ]
    expect "$what: the folder in effect" [ "$(folders)" = "$folder" ]
    case $configured in
        yes) expect "$what: configured" has "$calls" configure ;;
        *) expect "$what: not configured" lacks "$calls" configure ;;
    esac
done <<CASES
no image, another folder|$t/two|-|$t/two|yes
no image, the same folder again|$t/two|-|$t/two|no
no image, none set|-|-|$t/repo/build-game/host|yes
named, the first folder again|$t/one|$img|$t/one|yes
named, none set|-|$img|$t/repo/build-game/host|yes
CASES
# Another folder that cannot be configured: the game built before starts.
export GENESIS_USER_DIR="$t/two"
: >"$t/fail"
run --max-frames 5
rm -f "$t/fail"
read_raw "$t/game_arg"
expect "not configured: said" has "$out" "could not be configured; the game built before is kept"
expect "not configured: the game built before starts" [ "$code" -eq 0 ] && expect "with its image" [ "$raw" = "$img" ]
expect "not configured: nothing built" [ "$(printf '%s\n' "$calls" | grep -c '^build')" -eq 0 ]
[ "$fail" -eq 0 ] && echo "all cases passed"
exit "$fail"
