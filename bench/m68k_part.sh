#!/bin/sh
# Instruction counts (callgrind) of the 68000 part of whole frames of the
# game-like ROM, translated against forced-interpreted. The 68000 part is
# every function's own cost except the functions of the work both modes share
# (VDP, Z80, sound, frame loop, fibers, loader); the shared total is printed
# too and should be equal in both modes.
#   bench/m68k_part.sh BUILD_DIR [FRAMES]
set -eu
build=${1:?build dir}
frames=${2:-300}
bin="$build/bench/codegen_frame_count"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out/tr.out" "$bin" "$frames" >/dev/null 2>"$out/tr.err" &
GENESIS_FORCE_INTERP=1 valgrind --tool=callgrind --callgrind-out-file="$out/in.out" "$bin" "$frames" >/dev/null 2>"$out/in.err"
wait
python3 - "$out/tr.out" "$out/in.out" "$frames" <<'PY'
import re, subprocess, sys
shared = re.compile(r"ymfm::|emit_samples|psg|z80_run_span|z80_step|z80_exec|sprite_|gvdp_|vdp_|genesis_compose|"
                    r"machine_run_frame|fetch_plane|render_row|row_sink|audio_|ym_|sound_|__mem|_dl_|dl-|do_lookup|"
                    r"check_match|strcmp|strlen|fiber_|genesis_sim_step|test_machine|power_on|memset|memcpy")
def split(path):
    txt = subprocess.run(["callgrind_annotate", "--inclusive=no", "--threshold=100", path],
                         capture_output=True, text=True).stdout
    own = rest = 0
    for line in txt.splitlines():
        m = re.match(r"\s*([\d,]+) \([ \d.]+%\)\s+(.*)", line)
        if not m or "PROGRAM TOTALS" in line: continue
        ir = int(m.group(1).replace(",", ""))
        name = re.sub(r" \[[^]]*\]$", "", m.group(2))
        if shared.search(name): rest += ir
        else: own += ir
    return own, rest
frames = int(sys.argv[3])
t, i = split(sys.argv[1]), split(sys.argv[2])
for name, (own, rest) in (("translated", t), ("interpreted", i)):
    print(f"{name:12s} 68000 part {own/frames:12,.0f} Ir/frame   shared {rest/frames:12,.0f} Ir/frame")
print(f"68000 part ratio interpreted/translated: {i[0]/t[0]:.2f}x")
PY
