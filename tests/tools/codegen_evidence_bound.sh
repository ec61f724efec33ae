#!/bin/sh
# A planted evidence file listing every even address of the ROM area, as a
# user's data folder may hold it: the build's copy and the generator each take
# at most one table's worth (16,384) of instruction addresses, say in one line
# what they dropped, and the copy follows the file when it is deleted. The
# generator reads its files up to 64 MiB together.
#   codegen_evidence_bound.sh GENESIS_CODEGEN EVIDENCE_SNAPSHOT PYTHON3
set -u
gen=$1
snap=$2
py=$3
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
mkdir "$t/data" "$t/copy"
# A 1 MiB image of RTS words, reset at $000200: each entry is one routine.
"$py" - "$t" <<'PY'
import sys
t = sys.argv[1]
img = bytearray(b'\x4e\x75' * 0x80000)
img[0:8] = bytes.fromhex('00FFFE0000000200')
open(t + '/image.bin', 'wb').write(img)
with open(t + '/data/dispatch_misses.toml', 'w') as f:
    f.write('format_version = 1\n[functions]\nextra = [\n')
    f.write(''.join('  0x%06X,\n' % a for a in range(0, 0x100000, 2)))
    f.write(']\n')
PY
fail=0
expect() {
    case "$2" in
        *"$3"*) ;;
        *) echo "FAIL: $1: expected \"$3\", got: $2"; fail=1 ;;
    esac
}
# 524,288 addresses: 256 in the vectors and header ($000000-$0001FE), the
# next 16,384 ($000200-$0081FE) kept, 524,288 - 256 - 16,384 beyond.
dropped="kept 16384 of its addresses; dropped 507648 beyond the 16384 the evidence may hold and 256 that name no instruction of the image; the build goes on with those kept"
out=$("$snap" "$t/data/dispatch_misses.toml" "$t/copy/0_dispatch_misses.toml" 2>&1)
expect "the build's copy" "$out" "evidence_snapshot: $t/data/dispatch_misses.toml: $dropped"
expect "the copy's size" "$(grep -c '^  0x' "$t/copy/0_dispatch_misses.toml")" 16384
out=$("$gen" --rom "$t/image.bin" --out "$t/out" --evidence "$t/copy/0_dispatch_misses.toml" 2>&1)
expect "routines from the copy" "$out" "[gen] 16384 routines from \$000200 to \$0081FE,"
out=$("$gen" --rom "$t/image.bin" --out "$t/out" --evidence "$t/data/dispatch_misses.toml" 2>&1)
expect "the generator given the file" "$out" "[gen] $t/data/dispatch_misses.toml: $dropped"
expect "routines from the file" "$out" "[gen] 16384 routines from \$000200 to \$0081FE,"
# The generator reads its files up to 64 MiB together: 64 files of 1 MiB of
# odd addresses (131,072 lines of "0x0201,") spend it, and the file after
# them, naming $000400, is not opened.
"$py" -c "open('$t/odd.toml', 'w').write('0x0201,\\n' * 131072)"
echo "extra = [ 0x000400 ]" > "$t/data/one.toml"
set --
for i in $(seq 64); do set -- "$@" --evidence "$t/odd.toml"; done
out=$("$gen" --rom "$t/image.bin" --out "$t/out" "$@" --evidence "$t/data/one.toml" 2>&1)
expect "the generator's bound" "$out" "[gen] 1 more file(s) not opened: a table's evidence files are read up to 64 MiB together; the build goes on with the addresses kept"
expect "routines within the bound" "$out" "[gen] 1 routines from \$000200 to \$000200,"
# Deleting the file clears the copy: the next build translates the image alone.
rm "$t/data/dispatch_misses.toml"
"$snap" "$t/data/dispatch_misses.toml" "$t/copy/0_dispatch_misses.toml" || fail=1
expect "the copy after the file went" "$(cat "$t/copy/0_dispatch_misses.toml")" "extra = [
]"
out=$("$gen" --rom "$t/image.bin" --out "$t/out" --evidence "$t/copy/0_dispatch_misses.toml" 2>&1)
expect "routines without the file" "$out" "[gen] 1 routines from \$000200 to \$000200,"
[ "$fail" -eq 0 ] && echo "the planted file is taken in part, and not after it is deleted"
exit "$fail"
