#!/bin/sh
# Cost of a presented frame against a headless one, for one build of
# `genesis` and its image: the in-loop ms per frame of `--benchmark FRAMES`
# (no window, no presenting) and of `--measure-runtime FRAMES
# --runtime-uncapped` (shown window, vsync off, no pacing), medians of RUNS
# runs taken in turn, and their ratio. The window runs under Xvfb (Mesa's
# software GL when there is no GPU) with SDL's dummy audio driver.
#   bench/window_cost.sh EXE IMAGE [FRAMES] [RUNS]
# Where perf works, the window run's samples are split into the emulation
# thread's own code, the rest of that thread (SDL, GL calls, libc, kernel)
# and the GL driver's worker threads.
set -eu
# cd would take a relative folder from an exported CDPATH first, and print it.
unset CDPATH
exe=$(cd "$(dirname "${1:?genesis executable}")" && pwd)/$(basename "$1")
image=${2:?image}
frames=${3:-1200}
runs=${4:-3}
command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run is not installed: no window measurement"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data"
cpus=${CPUS:-}
pin=""
[ -n "$cpus" ] && command -v taskset >/dev/null 2>&1 && pin="taskset -c $cpus"

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print 0 }'; }
ms_of() { sed -n 's/.*"ms_per_frame":\([0-9.]*\).*/\1/p'; }

headless() {
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy GENESIS_USER_DIR="$work/data" \
        $pin "$exe" --benchmark "$frames" "$image" 2>/dev/null | ms_of
}
window() {  # extra command in front of the executable (perf), or nothing
    SDL_AUDIODRIVER=dummy GENESIS_USER_DIR="$work/data" $pin xvfb-run -a -s "-screen 0 1920x1080x24" \
        "$@" "$exe" --measure-runtime "$frames" --runtime-uncapped "$image" 2>"$work/err" | ms_of
}

: >"$work/h"
: >"$work/w"
i=0
while [ "$i" -lt "$runs" ]; do
    headless >>"$work/h"
    window >>"$work/w"
    i=$((i + 1))
done
h=$(median <"$work/h")
w=$(median <"$work/w")
renderer=$(sed -n 's/^\[VIDEO\] renderer name=\([^ ]*\).*/\1/p' "$work/err" | head -n1)
[ -n "$w" ] && [ "$w" != 0 ] || { echo "the window run gave no result line:"; tail -n3 "$work/err"; exit 1; }
printf '%-16s %12s %12s %8s  %s\n' image "headless ms" "window ms" ratio renderer
printf '%-16s %12s %12s %7.2fx  %s\n' "$(basename "$image" .bin)" "$h" "$w" \
    "$(echo "$h $w" | awk '{ print ($1 > 0) ? $2 / $1 : 0 }')" "${renderer:-?}"

if command -v perf >/dev/null 2>&1 && perf stat -e task-clock true >/dev/null 2>&1; then
    window perf record -q -o "$work/perf.data" >/dev/null 2>&1 || { echo "perf record failed"; exit 0; }
    main=$(basename "$exe" | cut -c1-15)
    perf report -i "$work/perf.data" --no-children --sort comm,dso --stdio 2>/dev/null | awk -v main="$main" -v exe="$(basename "$exe")" '
        /^#/ || !/%/ { next }
        {
            pct = $1; sub("%", "", pct)
            if ($2 != main) part = "driver threads"
            else if ($3 == exe) part = "emulation"
            else part = "presenting"
            share[part] += pct
        }
        END {
            printf "window run samples: emulation %.1f%%  presenting (main thread) %.1f%%  driver threads %.1f%%\n",
                share["emulation"], share["presenting"], share["driver threads"]
        }'
fi
