#!/bin/sh
# scripts/run without an image checks the image the game was built for as a
# named one is checked. Changed (another size, another image, a folder in
# its place) or gone (moved, its drive not mounted), the game built for it is
# started as it was, nothing configured or built, and the message names the
# image and how to name another; given options, the game started so asks for
# an image, and without a desktop to ask on nothing starts, as the message
# says. Unchanged, the game is started with its launcher, or with that image
# ahead of options given. Stand-ins for cmake,
# ninja and the game; the game is built once per form of the image's path.
#   run_script_recorded_image.sh SOURCE_DIR
set -u
. "$(dirname "$0")/run_script_stand_ins.sh"
stand_ins "$1"
snapshot() { ls -lRa --time-style=+%s.%N "$t/repo/build-game" && cat "$t/repo/build-game/CMakeCache.txt"; }

for img in "$t/in/game.bin" "$t/in/a game; named oddly.bin"; do
    rm -rf "$t/repo/build-game"
    image "$img" built
    run "$img"
    expect "$img: the first build" [ "$code" -eq 0 ]
    # what | the change | the options | whether the game is given the image
    # (or refused: not started) | the desktop's DISPLAY
    while IFS='|' read -r what change options arg desktop; do
        rm -rf "$img" "$t/moved"
        image "$img" built
        before=$(snapshot)
        eval "$change"
        # shellcheck disable=SC2086
        run $options
        read_raw "$t/game_arg"
        case $arg in
            image) expect "$what: the game is given the image" [ "$raw" = "$img" ] ;;
            none) expect "$what: the game is given no image" [ "$raw" = "${options%% *}" ] ;;
        esac
        case $arg in
            refused)
                expect "$what: refused" [ "$code" -eq 1 ]
                expect "$what: nothing started" lacks "$calls" "genesis"
                expect "$what: said" has "$out" "nothing starts. Name the image: scripts/run path/to/rom.bin $options"
                expect "$what: no start claimed" lacks "$out" "it starts as it was built"
                ;;
            *) expect "$what: the game started" [ "$code" -eq 0 ] ;;
        esac
        if [ -n "$desktop" ]; then
            expect "$what: the game asks for the image" has "$out" "and asks for the image to play"
        fi
        case $change in
            :)
                expect "$what: only the evidence step" [ "$(printf '%s\n' "$calls" | grep -v '^genesis')" = \
                    "build genesis_routines_evidence" ]
                expect "$what: nothing said" lacks "$out" "scripts/run:"
                ;;
            *)
                expect "$what: nothing configured or built" [ "$(printf '%s\n' "$calls" | grep -v '^genesis' | grep -c .)" -eq 0 ]
                expect "$what: the game built before is as it was" [ "$(snapshot)" = "$before" ]
                expect "$what: the image is named" has "$out" "was built for $img, which"
                expect "$what: how to name another" has "$out" "scripts/run path/to/rom.bin"
                ;;
        esac
    done <<CASES
unchanged|:||none
unchanged, with options|:|--max-frames 5|image
unchanged, --launcher among them|:|--max-frames 5 --launcher|none
four bytes in its place|printf abcd >"\$img"||none
another image in its place|image "\$img" another||none
another image in its place, with options|image "\$img" another|--max-frames 5|none|:99
another image in its place, with options, no desktop|image "\$img" another|--max-frames 5|refused
another image in its place, --launcher among them|image "\$img" another|--max-frames 5 --launcher|none
a folder in its place|rm "\$img"; mkdir "\$img"||none
moved away|mkdir "\$t/moved"; mv "\$img" "\$t/moved/"||none
moved away, with options|mkdir "\$t/moved"; mv "\$img" "\$t/moved/"|--max-frames 5|none|:99
moved away, with options, no desktop|mkdir "\$t/moved"; mv "\$img" "\$t/moved/"|--max-frames 5|refused
CASES
    rm -rf "$img"
done
# A first build that stopped before the game was linked has no game to keep:
# it is built on for its image, which is checked as a named one is.
img="$t/in/game.bin"
image "$img" built
run "$img"
rm "$t/repo/build-game/host/genesis"
run --max-frames 5
read_raw "$t/game_arg"
expect "half-way: built on" has "$calls" "build genesis"
expect "half-way: the image given" [ "$raw" = "$img" ]
rm "$t/repo/build-game/host/genesis" "$img"
run --max-frames 5
expect "half-way, image gone: refused" [ "$code" -eq 1 ]
expect "half-way, image gone: said" has "$out" "no such ROM image: $img"
expect "half-way, image gone: nothing built" [ -z "$calls" ]
[ "$fail" -eq 0 ] && echo "all cases passed"
exit "$fail"
