#!/bin/sh
# Whole-frame cost of the real program, per image, beside a peer emulator:
# whole-process wall seconds of `genesis --benchmark FRAMES` translated and
# forced-interpreted and of the peer's `blastem -b FRAMES` (when installed),
# taken in turn RUNS times pinned to one core, medians with the ratios
# (translated against interpreted and each against the peer: above 1, ours is
# faster); µs per frame as the program reports it; beside them the callgrind
# instruction counts (millions) of a shorter run of CG_FRAMES frames (default
# 600; 0 skips), the figure that does not move with the machine's load; and,
# where perf is installed, each run's split by phase (68000, Z80, VDP render,
# FM, PSG, host recording, start-up hashing, the rest) of the whole process's
# samples (PERF_SPLIT=0 skips it); and the deepest the game fiber's stack
# was used (KiB) in the last translated and interpreted runs.
#   bench/frame_cost.sh BUILD_DIR [FRAMES] [RUNS] [IMAGE...]
# IMAGE is a path or the name of a test program in BUILD_DIR/roms (built by
# the tests). Without IMAGE: every image of the third-party folder
# (REAL_ROMS, default ../shared/real-roms beside the source tree, padded to
# the 1 MiB the ROM check wants) and the test programs PROGRAMS (default
# "c_logic_O2 c_data_O2 asm_z80_driver music_driver"). Each image gets a build of
# `genesis` with -DGENESIS_ROM in BUILD_DIR/bench-frame-cost (one tree,
# configured again per image); EXE=path measures that executable instead (one
# already built for the IMAGE given, e.g. by scripts/run). Runs are pinned to
# CPUS (default 2) when taskset is there; on a shared machine raise RUNS.
# Example, the figures of a frame-cost round: bench/frame_cost.sh build 3600 5 image.bin
set -eu
# cd would take a relative folder from an exported CDPATH first, and print it.
unset CDPATH
build=$(cd "${1:?build dir}" && pwd)
frames=${2:-3600}
runs=${3:-3}
[ $# -ge 3 ] && shift 3 || shift $#
src=$(cd "$(dirname "$0")/.." && pwd)
tree="$build/bench-frame-cost"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$src/bench/run_common.sh"
cg_frames=${CG_FRAMES:-600}
have_cg=0
[ "$cg_frames" -gt 0 ] && command -v valgrind >/dev/null 2>&1 && have_cg=1
have_perf=0
[ "${PERF_SPLIT:-1}" != 0 ] && command -v perf >/dev/null 2>&1 && perf stat -e task-clock true >/dev/null 2>&1 && have_perf=1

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
    for p in ${PROGRAMS:-c_logic_O2 c_data_O2 asm_z80_driver music_driver}; do
        if [ -f "$build/roms/$p.bin" ]; then images="$images $p"
        else echo "test program $p: $build/roms/$p.bin is absent (build the tests first); skipped"; fi
    done
fi

# Instructions (millions) of one callgrind run: exe image interp.
cg_count() {
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy GENESIS_USER_DIR="$work/ours" GENESIS_FORCE_INTERP=$3 \
        valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$1" --benchmark "$cg_frames" "$2" \
        >/dev/null 2>&1 || { echo "-"; return; }
    sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$work/cg.out" | awk '{ printf "%.1f\n", $1 / 1e6 }'
}

# Samples of one perf run by phase, as percentages on one line.
phase_split() {  # exe image interp
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy GENESIS_USER_DIR="$work/ours" \
        GENESIS_FORCE_INTERP=$3 $bench_pin perf record -q -o "$work/perf.data" "$1" --benchmark "$frames" "$2" \
        >/dev/null 2>&1 || { echo "perf record failed"; return; }
    perf report -i "$work/perf.data" --no-children --sort symbol --stdio 2>/dev/null | awk '
        /^#/ || !/%/ { next }
        {
            pct = $1; sub("%", "", pct); sym = $0; sub(/^[^]]*\] /, "", sym)
            # Names without the chip in them are filed by the file that defines them.
            if (sym ~ /z80|Z80|genesis_core_run|halted_idle|repeat_run|self_jump|idle_check|idle_arm/) p = "Z80"
            else if (sym ~ /ym2612|opn2|emit_samples|eg_tick|fm_|run_channel|ym_catch_up/) p = "FM"
            else if (sym ~ /psg|PSG|run_samples/) p = "PSG"
            else if (sym ~ /xxh64|replay|rb_|digest|snapshot|rewind_history|states_screen|thumbnail/) p = "recording"
            else if (sym ~ /fnv1a|sha1|sha256|crc32|_dl_|fingerprint/) p = "start-up"
            else if (sym ~ /fetch_plane|fetch_span|indexed_to_argb|sprite_|render_row|compose|indexed_sink|gvdp_|native_row|ws_|row_sink|hd_/) p = "VDP"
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

# ms per frame of the last run of ours, in µs.
us_per_frame() { sed -n 's/.*"ms_per_frame":\([0-9.]*\).*/\1/p' "$work/last.out" | awk '{ printf "%.1f\n", $1 * 1000 }'; }
# The game fiber's stack high-water of the last run of ours, in KiB.
stack_kib() { sed -n 's/.*"fiber_stack_high_water":\([0-9]*\).*/\1/p' "$work/last.out" | awk '{ printf "%.1f\n", $1 / 1024 }'; }

echo "$frames frames, medians of $runs runs in turn (whole-process wall seconds), pinned: ${bench_pin:-no}"
echo "peer: ${bench_peer:-absent (Debian package blastem); no peer column}"
[ "$have_cg" = 1 ] && echo "callgrind: instructions (millions) of $cg_frames frames" || echo "callgrind: skipped (CG_FRAMES=0 or valgrind absent)"
printf '%-18s %8s %8s %8s %6s %6s %6s %9s %9s %9s %9s %9s %9s\n' image "transl s" "interp s" "peer s" "t/i" "t/peer" \
    "i/peer" "transl us" "interp us" "transl Mi" "interp Mi" "t stack K" "i stack K"
for image in $images; do
    case "$image" in
    */*) path=$image ;;
    *) path="$build/roms/$image.bin" ;;
    esac
    name=$(basename "$path" .bin)
    if [ -n "${EXE:-}" ]; then
        exe=$EXE
    elif cmake -S "$src" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=OFF -DGENESIS_ROM="$path" \
            >"$work/log" 2>&1 && nice cmake --build "$tree" --target genesis -j 4 >>"$work/log" 2>&1; then
        exe="$tree/host/genesis"
    else
        printf '%-18s does not build translated: %s\n' "$name" "$(grep -m1 'genesis_codegen:' "$work/log" || tail -n1 "$work/log")"
        continue
    fi
    : >"$work/t"
    : >"$work/i"
    : >"$work/p"
    : >"$work/tu"
    : >"$work/iu"
    ts=-
    is=-
    i=0
    while [ "$i" -lt "$runs" ]; do
        bench_ours "$exe" "$path" "$frames" "" >>"$work/t" && us_per_frame >>"$work/tu" && ts=$(stack_kib)
        bench_ours "$exe" "$path" "$frames" 1 >>"$work/i" && us_per_frame >>"$work/iu" && is=$(stack_kib)
        if [ -n "$bench_peer" ]; then bench_theirs "$path" "$frames" >>"$work/p" || echo "peer run failed on $name" >&2; fi
        i=$((i + 1))
    done
    t=$(bench_median <"$work/t")
    it=$(bench_median <"$work/i")
    p=-
    [ -s "$work/p" ] && p=$(bench_median <"$work/p")
    tc=-
    ic=-
    if [ "$have_cg" = 1 ]; then
        tc=$(cg_count "$exe" "$path" "")
        ic=$(cg_count "$exe" "$path" 1)
    fi
    printf '%-18s %8s %8s %8s %6s %6s %6s %9s %9s %9s %9s %9s %9s\n' "$name" "$t" "$it" "$p" "$(bench_ratio "$t" "$it")" \
        "$(bench_ratio "$t" "$p")" "$(bench_ratio "$it" "$p")" "$(bench_median <"$work/tu")" "$(bench_median <"$work/iu")" \
        "$tc" "$ic" "${ts:--}" "${is:--}"
    if [ "$have_perf" = 1 ]; then
        printf '  translated:   %s\n' "$(phase_split "$exe" "$path" "")"
        printf '  interpreted:  %s\n' "$(phase_split "$exe" "$path" 1)"
    fi
done
[ "$have_perf" = 1 ] || echo "perf split: skipped (PERF_SPLIT=0, or perf is not installed or not permitted)"
