#!/bin/sh
# Whole-frame cost of the real program, per image: µs per frame translated and
# forced-interpreted (`genesis --benchmark FRAMES`, medians of RUNS runs taken
# in turn), and, where perf is installed, each run's split by phase (68000,
# Z80, VDP render, FM, PSG, host recording, start-up hashing, the rest) of
# the whole process's samples.
#   bench/frame_cost.sh BUILD_DIR [FRAMES] [RUNS] [IMAGE...]
# IMAGE is a path or the name of a test program in BUILD_DIR/roms (built by
# the tests). Without IMAGE: every image of the third-party folder
# (REAL_ROMS, default ../shared/real-roms beside the source tree, padded to
# the 1 MiB the ROM check wants) and the test programs PROGRAMS (default
# "c_logic_O2 c_data_O2 asm_z80_driver"). Each image gets a build of
# `genesis` with -DGENESIS_ROM in BUILD_DIR/bench-frame-cost (one tree,
# configured again per image). Runs are pinned to CPU (default 2) when taskset
# is there; on a shared machine raise RUNS.
set -eu
build=$(cd "${1:?build dir}" && pwd)
frames=${2:-3600}
runs=${3:-3}
[ $# -ge 3 ] && shift 3 || shift $#
src=$(cd "$(dirname "$0")/.." && pwd)
tree="$build/bench-frame-cost"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$tree"
cpu=${CPU:-2}
pin=""
command -v taskset >/dev/null 2>&1 && pin="taskset -c $cpu"
have_perf=0
command -v perf >/dev/null 2>&1 && perf stat -e task-clock true >/dev/null 2>&1 && have_perf=1

images=""
if [ $# -gt 0 ]; then
    images="$*"
else
    real=${REAL_ROMS:-$src/../shared/real-roms}
    if [ -d "$real" ] && ls "$real"/*/rom.bin >/dev/null 2>&1; then
        for rom in "$real"/*/rom.bin; do
            name=$(basename "$(dirname "$rom")")
            python3 -c "import sys; b=open(sys.argv[1],'rb').read(); open(sys.argv[2],'wb').write(b+b'\xff'*(1048576-len(b)))" \
                "$rom" "$work/$name.bin"
            images="$images $work/$name.bin"
        done
    else
        echo "third-party images: $real is absent; skipped (set REAL_ROMS)"
    fi
    for p in ${PROGRAMS:-c_logic_O2 c_data_O2 asm_z80_driver}; do
        if [ -f "$build/roms/$p.bin" ]; then images="$images $p"
        else echo "test program $p: $build/roms/$p.bin is absent (build the tests first); skipped"; fi
    done
fi

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print 0 }'; }

run_once() {  # exe image interp -> "µs_per_frame wall_seconds"
    start=$(date +%s.%N)
    out=$(SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy GENESIS_USER_DIR="$work/data" \
        GENESIS_FORCE_INTERP=$3 $pin "$1" --benchmark "$frames" "$2" 2>/dev/null || true)
    end=$(date +%s.%N)
    ms=$(echo "$out" | sed -n 's/.*"ms_per_frame":\([0-9.]*\).*/\1/p')
    echo "${ms:-0} $start $end" | awk '{ printf "%.1f %.3f\n", $1 * 1000, $3 - $2 }'
}

# Samples of one perf run by phase, as percentages on one line.
phase_split() {  # exe image interp
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy GENESIS_USER_DIR="$work/data" \
        GENESIS_FORCE_INTERP=$3 $pin perf record -q -o "$work/perf.data" "$1" --benchmark "$frames" "$2" \
        >/dev/null 2>&1 || { echo "perf record failed"; return; }
    perf report -i "$work/perf.data" --no-children --sort symbol --stdio 2>/dev/null | awk '
        /^#/ || !/%/ { next }
        {
            pct = $1; sub("%", "", pct); sym = $0; sub(/^[^]]*\] /, "", sym)
            if (sym ~ /z80|Z80/) p = "Z80"
            else if (sym ~ /ym2612|opn2|emit_samples|eg_tick|fm_/) p = "FM"
            else if (sym ~ /psg|PSG/) p = "PSG"
            else if (sym ~ /xxh64|replay|rb_|digest|snapshot|local_states|thumbnail/) p = "recording"
            else if (sym ~ /fnv1a|sha1|sha256|crc32|_dl_|fingerprint/) p = "start-up"
            else if (sym ~ /fetch_plane|sprite_|render_row|compose|indexed_sink|gvdp_|native_row|ws_|row_sink|hd_/) p = "VDP"
            else if (sym ~ /^func_|^tr_|m68k|M68k|qz5_|interp|step_exact|_ea_|glue_|tarvex_drain|wait_loop|gbus|bus_/) p = "68000"
            else p = "rest"
            share[p] += pct
        }
        END {
            n = split("68000 Z80 VDP FM PSG recording start-up rest", order, " ")
            for (i = 1; i <= n; ++i) printf "%s %.1f%%  ", order[i], share[order[i]]
            print ""
        }'
}

printf '%-18s %10s %10s %7s %10s %10s\n' image "transl us" "interp us" ratio "transl s" "interp s"
for image in $images; do
    case "$image" in
    */*) path=$image ;;
    *) path="$build/roms/$image.bin" ;;
    esac
    name=$(basename "$path" .bin)
    if ! { cmake -S "$src" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=OFF -DGENESIS_ROM="$path" \
            >"$work/log" 2>&1 && nice cmake --build "$tree" --target genesis -j 4 >>"$work/log" 2>&1; }; then
        printf '%-18s does not build translated: %s\n' "$name" "$(grep -m1 'genesis_codegen:' "$work/log" || tail -n1 "$work/log")"
        continue
    fi
    exe="$tree/host/genesis"
    mkdir -p "$work/data"
    : >"$work/t"
    : >"$work/i"
    i=0
    while [ "$i" -lt "$runs" ]; do
        run_once "$exe" "$path" "" >>"$work/t"
        run_once "$exe" "$path" 1 >>"$work/i"
        i=$((i + 1))
    done
    t=$(cut -d' ' -f1 "$work/t" | median)
    it=$(cut -d' ' -f1 "$work/i" | median)
    tw=$(cut -d' ' -f2 "$work/t" | median)
    iw=$(cut -d' ' -f2 "$work/i" | median)
    printf '%-18s %10s %10s %6.2fx %10s %10s\n' "$name" "$t" "$it" "$(echo "$t $it" | awk '{ print ($1 > 0) ? $2 / $1 : 0 }')" "$tw" "$iw"
    if [ "$have_perf" = 1 ]; then
        printf '  translated:   %s\n' "$(phase_split "$exe" "$path" "")"
        printf '  interpreted:  %s\n' "$(phase_split "$exe" "$path" 1)"
    fi
done
[ "$have_perf" = 1 ] || echo "perf is not installed or not permitted: no split by phase"
