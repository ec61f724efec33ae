#!/bin/sh
# Frames per second of our test programs in the real program: for each image
# a build of `genesis` with -DGENESIS_ROM=<image> (one build tree, configured
# again per image, so only the routines and the identity are rebuilt), then
# `genesis --benchmark FRAMES` translated and forced-interpreted.
#   bench/programs.sh BUILD_DIR [FRAMES] [ROM...]
# BUILD_DIR is a configured build of this tree (its roms/ has the images); the
# benchmark build goes to BUILD_DIR/bench-programs. The translated build uses
# the evidence files of the tests' evidence round (tests/tools/<rom>_evidence)
# when they are there, as a user's second build would; a ROM that does not
# build translated that way is built from its image alone, and one that does
# not build at all is reported and skipped.
set -eu
# cd would take a relative folder from an exported CDPATH first, and print it.
unset CDPATH
build=$(cd "${1:?build dir}" && pwd)
frames=${2:-3600}
[ $# -ge 2 ] && shift 2 || shift $#
roms=${*:-c_logic_O2 c_logic_Os c_data_O2 c_data_Os}
src=$(cd "$(dirname "$0")/.." && pwd)
tree="$build/bench-programs"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
fps() { sed -n 's/.*"fps":\([0-9.]*\).*/\1/p'; }
printf '%-14s %12s %12s %8s  %s\n' program translated interpreted ratio build
for rom in $roms; do
    image="$build/roms/$rom.bin"
    evidence=$(ls "$build/tests/tools/${rom}_evidence/"*.toml 2>/dev/null | tr '\n' ';' | sed 's/;$//')
    configure() {
        cmake -S "$src" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGENESIS_ROM="$image" \
            -DGENESIS_CODEGEN_EVIDENCE="$1" >"$log" 2>&1 && cmake --build "$tree" --target genesis -j 4 >>"$log" 2>&1
    }
    note=""
    if [ -n "$evidence" ] && configure "$evidence"; then
        note="after the evidence round"
    elif configure ""; then
        note="first build"
    else
        printf '%-14s does not build translated: %s\n' "$rom" "$(grep -m1 'genesis_codegen:' "$log" || tail -n1 "$log")"
        continue
    fi
    run() {
        SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy GENESIS_USER_DIR="$tree/data" \
            "$tree/host/genesis" --benchmark "$frames" "$image" 2>/dev/null | fps
    }
    mkdir -p "$tree/data"
    t=$(GENESIS_FORCE_INTERP= run)
    i=$(GENESIS_FORCE_INTERP=1 run)
    printf '%-14s %12s %12s %7.2fx  %s\n' "$rom" "$t" "$i" "$(echo "$t $i" | awk '{ print ($2 > 0) ? $1 / $2 : 0 }')" "$note"
done
