#!/bin/sh
# Two scripts/run at once on one tree, for two images: the second says it
# waits for the other build and starts nothing of its own until that build is
# done, then builds for its image and starts its game; each game is the one
# built for its image. Stand-ins for cmake (its first build held until let
# go), ninja and the game (run_script_stand_ins.sh).
#   run_script_one_build.sh SOURCE_DIR
set -u
. "$(dirname "$0")/run_script_stand_ins.sh"
stand_ins "$1"
code=-
image "$t/in/one.bin" one
image "$t/in/two.bin" two

# A run in the background, its output in $t/out.NAME.
start() {
    name=$1
    shift
    (cd "$t/in" && env -u DISPLAY -u WAYLAND_DISPLAY PATH="$t/bin:$PATH" timeout 30 \
        "$t/repo/scripts/run" "$@" </dev/null >"$t/out.$name" 2>&1; echo $? >"$t/code.$name") &
}
wait_for() {
    n=0
    while [ ! -e "$1" ] && [ $n -lt 200 ]; do
        sleep 0.05
        n=$((n + 1))
    done
}

: >"$t/hold"
start first "$t/in/one.bin" --max-frames 5
wait_for "$t/holding"
expect "the first run is building" [ -e "$t/holding" ]
start second "$t/in/two.bin" --max-frames 5
# The second says it waits, and touches nothing while the first builds.
n=0
while ! grep -q "waits" "$t/out.second" 2>/dev/null && [ $n -lt 200 ]; do
    sleep 0.05
    n=$((n + 1))
done
sleep 0.3
out=$(cat "$t/out.second")
calls=$(cat "$t/calls")
expect "the second says it waits" has "$out" "another scripts/run is building the game in build-game/; this one waits for it to finish"
expect "the second has done nothing yet" [ "$(grep -c '^configure' "$t/calls")" -eq 1 ]
rm -f "$t/hold"
wait
calls=$(cat "$t/calls")
out=$(cat "$t/out.second")
code=$(cat "$t/code.first")
expect "the first ends well" [ "$code" -eq 0 ]
code=$(cat "$t/code.second")
expect "the second ends well" [ "$code" -eq 0 ]
expect "the second goes on" has "$out" "the other build has finished; going on"
# The first build is whole before the second configures.
order=$(printf '%s\n' "$calls" | grep -v '^genesis' | grep -v evidence | tr '\n' '|')
expect "one build after the other" [ "$order" = \
    "configure $t/repo/build-game/rom/image.bin|build genesis_routines|build genesis|configure $t/repo/build-game/rom/image.bin|build genesis_routines|build genesis|" ]
expect "each game with its image" has "$calls" "genesis $t/in/one.bin --max-frames 5"
expect "each game with its image" has "$calls" "genesis $t/in/two.bin --max-frames 5"
# Alone, a run says nothing of waiting.
run "$t/in/two.bin" --max-frames 5
expect "alone: no wait" lacks "$out" "waits"
[ "$fail" -eq 0 ] && echo "all cases passed"
exit "$fail"
