#!/bin/sh
# Frames per second of the game window with fast forward on (--turbo, the
# same pass as Tab held) against a plain run, under Xvfb with the window,
# renderer and vsync of a user's run. Each mode runs twice, SHORT and
# SHORT + FRAMES frames; the difference of the two times leaves out start-up.
#   bench/fast_forward.sh BUILD_DIR [FRAMES] [EXE ROM]
# BUILD_DIR is a built tree holding tests/host/genesis_showcase and its
# image roms/host_showcase.bin; EXE and ROM name another program and image.
set -eu
build=$(cd "${1:?build dir}" && pwd)
frames=${2:-2400}
exe=${3:-$build/tests/host/genesis_showcase}
rom=${4:-$build/roms/host_showcase.bin}
short=60
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
export SDL_AUDIODRIVER=dummy GENESIS_USER_DIR="$data" GENESIS_REPLAY_RECORD=0

seconds() {  # frames, extra options
    start=$(date +%s.%N)
    # shellcheck disable=SC2086
    xvfb-run -a -s "-screen 0 1280x1024x24" "$exe" "$rom" --no-launcher --max-frames "$1" $2 >/dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

fps() {  # extra options
    a=$(seconds "$short" "$1")
    b=$(seconds $((short + frames)) "$1")
    printf '%.1f\n' "$(echo "$frames / ($b - $a)" | bc -l)"
}

plain=$(fps "")
fast=$(fps "--turbo")
printf '%-14s %10s\n' run 'frames/s'
printf '%-14s %10s\n' plain "$plain"
printf '%-14s %10s\n' fast-forward "$fast"
printf '%-14s %9.1fx\n' ratio "$(echo "$fast / $plain" | bc -l)"
