#!/bin/sh
# scripts/run without an image, before any game was built for the user's
# image: it asks for the image (a stand-in desktop picker answers), checks it
# and starts the build for it with the options given; a stand-in cmake
# records the build and leaves a stand-in game that records how it was
# started. Without a picker or a terminal it names the command to use.
#   run_script_first_run.sh SOURCE_DIR
set -u
src=$1
t=$(mktemp -d) || exit 1
trap 'rm -rf "$t"' EXIT
mkdir -p "$t/repo/scripts" "$t/bin" "$t/in"
cp "$src/scripts/run" "$t/repo/scripts/run"
printf '#!/bin/sh\necho setup-deps >>"%s/calls"\n' "$t" >"$t/repo/scripts/setup-deps"
cat >"$t/bin/cmake" <<STUB
#!/bin/sh
echo "cmake \$*" >>"$t/calls"
if [ "\$1" = "--build" ]; then
    mkdir -p "\$2/host"
    printf '#!/bin/sh\necho "genesis \$*" >>"%s/calls"\n' "$t" >"\$2/host/genesis"
    chmod +x "\$2/host/genesis"
fi
STUB
printf '#!/bin/sh\necho zenity >>"%s/calls"\ncat "%s/answer"\n' "$t" "$t" >"$t/bin/zenity"
chmod +x "$t/repo/scripts/run" "$t/repo/scripts/setup-deps" "$t/bin/cmake" "$t/bin/zenity"

dd if=/dev/zero of="$t/in/game.bin" bs=1024 count=1024 2>/dev/null
printf 'SEGA MEGA DRIVE ' | dd of="$t/in/game.bin" bs=1 seek=256 conv=notrunc 2>/dev/null
printf 'not a cartridge\n' >"$t/in/notes.txt"

fail=0
# answer of the picker ("-" for no display), expected exit code, expected
# calls, a text of the output
check() {
    rm -rf "$t/calls" "$t/repo/build-game"
    if [ "$1" = "-" ]; then
        out=$(cd "$t/in" && env -u GENESIS_USER_DIR -u DISPLAY -u WAYLAND_DISPLAY PATH="$t/bin:$PATH" timeout 20 \
            "$t/repo/scripts/run" --max-frames 5 </dev/null 2>&1)
    else
        printf '%s' "$1" >"$t/answer"
        out=$(cd "$t/in" && env -u GENESIS_USER_DIR -u WAYLAND_DISPLAY DISPLAY=:77 PATH="$t/bin:$PATH" timeout 20 \
            "$t/repo/scripts/run" --max-frames 5 </dev/null 2>&1)
    fi
    code=$?
    calls=$(cat "$t/calls" 2>/dev/null)
    if [ "$code" -ne "$2" ] || [ "$calls" != "$3" ] || ! printf '%s' "$out" | grep -qF -- "$4"; then
        printf 'FAIL answer %s: exit %s (want %s)\ncalls:\n%s\nwant:\n%s\noutput: %s\n' "$1" "$code" "$2" \
            "$calls" "$3" "$out"
        fail=1
    fi
}
img="$t/in/game.bin"
check "$img" 0 "zenity
setup-deps
cmake -S . -B build-game -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=OFF -DBUILD_BENCHMARKS=OFF \
-DGENESIS_ROM=$t/repo/build-game/rom/image.bin -DGENESIS_ROM_SHA1=$(sha1sum <"$img" | cut -c 1-40) \
-DGENESIS_CODEGEN_EVIDENCE=$t/repo/build-game/host/dispatch_misses.toml;\
$t/repo/build-game/host/floor_coverage.toml;$t/repo/build-game/host/interior_label_misses.toml;\
$t/repo/build-game/host/floor_unsafe.toml
cmake --build build-game -j $(nproc 2>/dev/null || echo 2) --target genesis_routines
cmake --build build-game -j $(nproc 2>/dev/null || echo 2) --target genesis
genesis $img --max-frames 5" "Building the game for $img (the first build"
# The picker's answer is checked as an image named on the command line is.
check "$t/in/notes.txt" 1 "zenity" "ROM size is 16 bytes"
# Closed without a choice, or nothing to ask with: the command to use.
check "" 1 "zenity" "start it with: scripts/run path/to/rom.bin"
check - 1 "" "start it with: scripts/run path/to/rom.bin"
[ "$fail" -eq 0 ] && echo "all cases passed"
exit "$fail"
