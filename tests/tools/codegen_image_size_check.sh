#!/bin/sh
# The code generator names why it refuses an image of a size no cartridge
# has: an empty file and one past 4 MiB each get their own words.
#   codegen_image_size_check.sh GENESIS_CODEGEN
set -u
gen=$1
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
: >"$t/empty.bin"
head -c $((4 * 1024 * 1024 + 1)) /dev/zero >"$t/big.bin"
fail=0
check() {
    out=$("$gen" --rom "$1" --out "$t/out" --quiet 2>&1)
    code=$?
    case "$out" in
        *"$2"*) [ "$code" -eq 1 ] || { echo "FAIL: $1 exited $code"; fail=1; } ;;
        *) echo "FAIL: $1: expected \"$2\", got: $out"; fail=1 ;;
    esac
}
check "$t/empty.bin" "is 0 bytes; a cartridge image is 1 byte to 4 MiB"
check "$t/big.bin" "is over 4 MiB; a cartridge image is 1 byte to 4 MiB"
[ "$fail" -eq 0 ] && echo "each size is refused with its own reason"
exit "$fail"
