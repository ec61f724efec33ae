# Shared by bench/frame_cost.sh and scripts/peer-compare (sourced, not run):
# the core runs are pinned to, the peer emulator, whole-process wall time and
# medians. The caller sets `work` (a scratch folder) before sourcing.
#   CPUS  the core every run is pinned to (default 2; CPU is read too)
# Runs are pinned with taskset when it is there: one core keeps runs of
# different programs comparable on a machine that is also doing other things.
bench_pin=""
command -v taskset >/dev/null 2>&1 && bench_pin="taskset -c ${CPUS:-${CPU:-2}}"

# The peer is Debian's blastem package, on PATH or in /usr/games; empty when absent.
bench_peer=$(command -v blastem 2>/dev/null || true)
[ -z "$bench_peer" ] && [ -x /usr/games/blastem ] && bench_peer=/usr/games/blastem

bench_median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print 0 }'; }

# command... -> wall seconds of the whole process on stdout, its stdout kept in
# $work/last.out; status 1 (and no figure) when the command fails.
# $bench_pin is empty or "taskset -c N": split on purpose.
# shellcheck disable=SC2086
bench_wall() {
    start=$(date +%s.%N)
    $bench_pin "$@" >"$work/last.out" 2>/dev/null </dev/null || return 1
    end=$(date +%s.%N)
    echo "$start $end" | awk '{ printf "%.3f\n", $2 - $1 }'
}

# Our `--benchmark FRAMES` run: bench_ours EXE IMAGE FRAMES INTERP (INTERP 1: forced interpreter).
bench_ours() {
    mkdir -p "$work/ours"
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy GENESIS_USER_DIR="$work/ours" GENESIS_FORCE_INTERP=$4 \
        bench_wall "$1" --benchmark "$3" "$2"
}

# The peer's headless benchmark; it keeps save RAM and settings under HOME: a scratch one.
bench_theirs() {  # IMAGE FRAMES
    mkdir -p "$work/peer"
    HOME="$work/peer" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy bench_wall "$bench_peer" -b "$2" "$1"
}

# a b -> b / a with two decimals, how many times faster the first is ("-" without two figures above 0).
bench_ratio() { echo "$1 $2" | awk '{ if ($1 + 0 > 0 && $2 + 0 > 0) printf "%.2f", $2 / $1; else print "-" }'; }
