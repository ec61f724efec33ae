#!/bin/sh
# usage: check_test_rom_identity.sh AS LD OBJCOPY ROM_SRC_DIR BUILT_ROM IDENTITY_H
set -eu
as=$1; ld=$2; objcopy=$3; src=$4; rom=$5; idh=$6
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Rebuild the same source from scratch: the bytes must not change.
"$as" -m68000 --register-prefix-optional -I "$src" -o "$tmp/hello.o" "$src/hello.s"
"$ld" -T "$src/rom.ld" --no-warn-rwx-segments -o "$tmp/hello.elf" "$tmp/hello.o"
"$objcopy" -O binary --gap-fill 0xFF --pad-to 0x100000 "$tmp/hello.elf" "$tmp/hello.bin"
cmp "$rom" "$tmp/hello.bin" || { echo "two builds of hello.s differ"; exit 1; }

size=$(wc -c < "$rom" | tr -d ' ')
[ "$size" = 1048576 ] || { echo "size $size, expected 1048576"; exit 1; }

sha=$(sha1sum "$rom" | cut -d' ' -f1)
# gzip's trailer holds the CRC-32 (little-endian) of the input.
crc=$(gzip -c < "$rom" | tail -c 8 | head -c 4 | od -An -tx4 | tr -d ' \n' | tr a-f A-F)

grep -q "kSha1\[\] = \"$sha\"" "$idh" || { echo "SHA-1 $sha not in $idh"; cat "$idh"; exit 1; }
grep -q "kCrc32 = 0x${crc}u" "$idh" || { echo "CRC-32 $crc not in $idh"; cat "$idh"; exit 1; }
grep -q "kSize = 1048576u" "$idh" || { echo "size not in $idh"; exit 1; }
grep -q 'kTitle\[\] = "HELLO TEST ROM"' "$idh" || { echo "title not in $idh"; exit 1; }
echo "identity matches: size $size crc32 $crc sha1 $sha"
