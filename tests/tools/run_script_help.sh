#!/bin/sh
# scripts/run --help (or -h, anywhere on the line) says what the script does
# and, once a game is built, hands --help to it; before that it says how to
# build one. Nothing is configured, built or played for it. Stand-ins for
# cmake, ninja and the game.
#   run_script_help.sh SOURCE_DIR
set -u
. "$(dirname "$0")/run_script_stand_ins.sh"
stand_ins "$1"
img="$t/in/game.bin"
image "$img" help

for asked in --help -h; do
    rm -rf "$t/repo/build-game"
    run "$asked"
    expect "$asked before a build: exit 0" [ "$code" -eq 0 ]
    expect "$asked before a build: the script's forms" has "$out" "Usage: scripts/run path/to/rom.bin [options]"
    expect "$asked before a build: how to build" has "$out" "No game is built yet: scripts/run path/to/rom.bin builds it"
    expect "$asked before a build: nothing run" [ -z "$calls" ]
done

run "$img"
expect "the first build" [ "$code" -eq 0 ]
for line in "--help" "-h" "$img --help" "--max-frames 5 -h"; do
    # shellcheck disable=SC2086
    run $line
    expect "$line: exit 0" [ "$code" -eq 0 ]
    expect "$line: the script's forms" has "$out" "scripts/run options...                  play the game built before"
    expect "$line: the game lists its options" [ "$calls" = "genesis --help" ]
    expect "$line: no build note" lacks "$out" "No game is built yet"
done
[ "$fail" -eq 0 ] && echo "all cases passed"
exit "$fail"
