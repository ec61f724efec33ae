#!/bin/sh
# scripts/run refuses a file that is not a Genesis image before it installs or
# builds anything: exit code 1 and the game built earlier untouched. A 1 MiB
# image with the cartridge header goes on to the build, which a stand-in
# cmake stops at once. Runs a copy of the script in a scratch folder, so no
# real build is near.
#   run_script_image_check.sh SOURCE_DIR
set -u
src=$1
t=$(mktemp -d) || exit 1
trap 'chmod -R u+rwx "$t"; rm -rf "$t"' EXIT
mkdir -p "$t/repo/scripts" "$t/repo/build-game/host" "$t/bin" "$t/in"
cp "$src/scripts/run" "$t/repo/scripts/run"
printf '#!/bin/sh\necho setup-deps >>"%s/calls"\n' "$t" >"$t/repo/scripts/setup-deps"
printf '#!/bin/sh\necho cmake >>"%s/calls"\nexit 3\n' "$t" >"$t/bin/cmake"
chmod +x "$t/repo/scripts/run" "$t/repo/scripts/setup-deps" "$t/bin/cmake"
printf 'GENESIS_ROM:FILEPATH=/earlier/game.bin\n' >"$t/repo/build-game/CMakeCache.txt"
: >"$t/repo/build-game/build.ninja"
echo "the game" >"$t/repo/build-game/host/genesis"
snapshot() { ls -lRa --time-style=+%s.%N "$t/repo/build-game" && cat "$t/repo/build-game/CMakeCache.txt" "$t/repo/build-game/host/genesis"; }
before=$(snapshot)

# Images built by hand: the header is the 16 bytes at $100.
mib() { dd if=/dev/zero of="$1" bs=1024 count="$2" 2>/dev/null; }
header() { printf '%s' "$2" | dd of="$1" bs=1 seek="$3" conv=notrunc 2>/dev/null; }
printf '# A project\n\nSome text.\n' >"$t/in/README.md"
: >"$t/in/empty.bin"
mkdir "$t/in/folder.bin"
mkfifo "$t/in/fifo.bin"
mib "$t/in/no_header.bin" 1024
mib "$t/in/short.bin" 1023 && header "$t/in/short.bin" "SEGA MEGA DRIVE " 256
mib "$t/in/copier.bin" 1024 && dd if=/dev/zero bs=512 count=1 >>"$t/in/copier.bin" 2>/dev/null &&
    header "$t/in/copier.bin" "SEGA MEGA DRIVE " 768
mib "$t/in/sega_later.bin" 1024 && header "$t/in/sega_later.bin" "  SEGA GENESIS  " 256
mib "$t/in/locked.bin" 1024 && header "$t/in/locked.bin" "SEGA MEGA DRIVE " 256 && chmod 000 "$t/in/locked.bin"
mib "$t/in/good.bin" 1024 && header "$t/in/good.bin" "SEGA MEGA DRIVE " 256
mib "$t/in/good_space.bin" 1024 && header "$t/in/good_space.bin" " SEGA GENESIS   " 256

fail=0
# image path (relative to the folder of the images), expected exit code,
# expected calls, a word of the message
check() {
    rm -f "$t/calls"
    out=$(cd "$t/in" && PATH="$t/bin:$PATH" timeout 20 "$t/repo/scripts/run" "$1" 2>&1)
    code=$?
    calls=$(tr '\n' ' ' 2>/dev/null <"$t/calls")
    if [ "$code" -ne "$2" ] || [ "$calls" != "$3" ] || ! printf '%s' "$out" | grep -q -- "$4"; then
        echo "FAIL $1: exit $code (want $2), calls '$calls' (want '$3'), output: $out"
        fail=1
    fi
    if [ "$(snapshot)" != "$before" ]; then
        echo "FAIL $1: the earlier build changed"
        fail=1
    fi
}
check "$t/in/README.md" 1 "" "ROM size is 24 bytes"
check "$t/in/empty.bin" 1 "" "ROM size is 0 bytes"
check "$t/in/missing.bin" 1 "" "no such ROM image"
check "$t/in/folder.bin" 1 "" "not a regular file"
check "$t/in/fifo.bin" 1 "" "not a regular file"
check "$t/in/no_header.bin" 1 "" "no Genesis cartridge header"
check "$t/in/sega_later.bin" 1 "" "no Genesis cartridge header"
check "$t/in/short.bin" 1 "" "ROM size is 1047552 bytes"
check "$t/in/copier.bin" 1 "" "ROM size is 1049088 bytes"
if [ "$(id -u)" -ne 0 ]; then check "$t/in/locked.bin" 1 "" "cannot read"; fi
# Accepted: the build starts (and the stand-in cmake fails it). A relative
# path is taken from where the user stands.
check good.bin 3 "setup-deps cmake " "Building the game for $t/in/good.bin"
check "$t/in/good_space.bin" 3 "setup-deps cmake " "Building the game"
[ "$fail" -eq 0 ] && echo "all cases passed"
exit "$fail"
