#!/bin/sh
# scripts/run and the game's build tree: an image path CMake cannot take as it
# stands (a ';' splits it as a list) still builds, a configure that fails
# leaves no tree that later runs take for a built game and keeps a game built
# before, and the first-build note is said on a first build only. Stand-ins
# for cmake (a configure fails as CMake's does on a ';' in the image's value,
# or when asked, and writes its cache either way), ninja and the game, in a
# copy of the script in a scratch folder.
#   run_script_build_tree.sh SOURCE_DIR
set -u
unset GENESIS_USER_DIR
src=$1
t=$(mktemp -d) || exit 1
trap 'rm -rf "$t"' EXIT
mkdir -p "$t/repo/scripts" "$t/bin" "$t/in/a;b" "$t/in/plain"
cp "$src/scripts/run" "$t/repo/scripts/run"
printf '#!/bin/sh\n' >"$t/repo/scripts/setup-deps"
cat >"$t/bin/cmake" <<STUB
#!/bin/sh
if [ "\$1" = "--build" ]; then
    for a; do target=\$a; done
    echo "build \$target" >>"$t/calls"
    mkdir -p "\$2/host/CMakeFiles"
    printf '#!/bin/sh\necho "genesis \$*" >>"%s/calls"\n' "$t" >"\$2/host/genesis"
    chmod +x "\$2/host/genesis"
    exit 0
fi
rom=
for a; do
    case "\$a" in
        -DGENESIS_ROM=*) rom=\${a#-DGENESIS_ROM=} ;;
        -DGENESIS_CODEGEN_EVIDENCE=*) printf '%s\n' "\${a#-DGENESIS_CODEGEN_EVIDENCE=}" >"$t/evidence" ;;
    esac
done
echo "configure \$rom" >>"$t/calls"
mkdir -p build-game
echo "GENESIS_ROM:FILEPATH=\$rom" >build-game/CMakeCache.txt
case "\$rom" in *";"*) echo "CMake Error: no such file \${rom%%;*}" >&2; exit 1 ;; esac
[ -e "$t/fail" ] && { echo "CMake Error: asked to fail" >&2; exit 1; }
: >build-game/build.ninja
STUB
printf '#!/bin/sh\necho "ninja: no work to do."\n' >"$t/bin/ninja"
chmod +x "$t/repo/scripts/run" "$t/repo/scripts/setup-deps" "$t/bin/cmake" "$t/bin/ninja"
image() {
    dd if=/dev/zero of="$1" bs=1024 count=1024 2>/dev/null
    printf 'SEGA MEGA DRIVE %s' "$2" | dd of="$1" bs=1 seek=256 conv=notrunc 2>/dev/null
}
image "$t/in/a;b/game.bin" one
image "$t/in/plain/game.bin" two

fail=0
# run [image]: scripts/run with no desktop and no terminal; sets $out, $code, $calls
run() {
    rm -f "$t/calls"
    out=$(cd "$t/in" && env -u DISPLAY -u WAYLAND_DISPLAY PATH="$t/bin:$PATH" timeout 20 \
        "$t/repo/scripts/run" "$@" </dev/null 2>&1)
    code=$?
    calls=$(cat "$t/calls" 2>/dev/null)
}
expect() {  # what, condition...
    what=$1
    shift
    if ! "$@"; then
        printf 'FAIL %s\nexit %s, calls:\n%s\noutput:\n%s\n' "$what" "$code" "$calls" "$out"
        fail=1
    fi
}
has() { printf '%s' "$1" | grep -qF -- "$2"; }
cache() { cat "$t/repo/build-game/CMakeCache.txt" 2>/dev/null; }

# A ';' in the image's path: CMake is given a plain name that leads to the
# image, and the game gets the image's own path.
semi="$t/in/a;b/game.bin"
run "$semi" --max-frames 5
given=$(printf '%s\n' "$calls" | sed -n 's/^configure //p')
expect "a ';' path builds" [ "$code" -eq 0 ]
expect "CMake gets no ';'" sh -c "! printf '%s' '$given' | grep -q ';'"
expect "the name CMake gets leads to the image" [ "$(readlink -f "$given")" = "$(readlink -f "$semi")" ]
expect "the game starts with the image's path" has "$calls" "genesis $semi --max-frames 5"
expect "first build said" has "$out" "(the first build translates and compiles the whole game)"

# The same image again: nothing to build, nothing said about building.
run "$semi"
expect "same image: no build" [ "$calls" = "configure $given
build genesis_routines_evidence
genesis $semi" ]
expect "same image: nothing said" sh -c "! printf '%s' \"\$1\" | grep -q Building" - "$out"

# Another image for the tree that holds a game: it is built, not called a first build.
run "plain/game.bin"
expect "another image: built" has "$calls" "build genesis"
expect "another image: said" has "$out" "Building the game for $t/in/plain/game.bin (its routines"
expect "another image: not a first build" sh -c "! printf '%s' \"\$1\" | grep -q 'first build'" - "$out"

# A ';' in the data directory's path: the evidence list CMake gets holds
# the four files, in a folder that leads to the data directory.
mkdir "$t/data;dir"
export GENESIS_USER_DIR="$t/data;dir"
run plain/game.bin
unset GENESIS_USER_DIR
first=$(cut -d ';' -f 1 "$t/evidence")
expect "a ';' data directory: four evidence files" [ "$(tr ';' '\n' <"$t/evidence" | grep -c '/[a-z_]*\.toml$')" -eq 4 ] &&
    expect "a ';' data directory: nothing else" [ "$(tr ';' '\n' <"$t/evidence" | wc -l)" -eq 4 ]
expect "a ';' data directory: they lie in it" [ "$(readlink -f "$(dirname "$first")")" = "$t/data;dir" ]

# A configure that fails on a tree with a game keeps that game: the cache
# comes back with its time, and a run without an image starts that game.
before=$(ls -l --time-style=+%s.%N "$t/repo/build-game/CMakeCache.txt"; cache)
: >"$t/fail"
run "$semi"
rm -f "$t/fail"
expect "failed configure: exit 1" [ "$code" -eq 1 ]
expect "failed configure: said" has "$out" "could not be configured; the game built before is kept"
expect "failed configure: cache kept" [ "$(ls -l --time-style=+%s.%N "$t/repo/build-game/CMakeCache.txt"; cache)" = "$before" ]
run
expect "after it, the game built before starts" [ "$code" -eq 0 ] && expect "no configure" [ "$calls" = "build genesis_routines_evidence
genesis " ]

# A configure that fails in a tree that never held a game leaves nothing a
# later run takes for one: without an image it asks for one again.
rm -rf "$t/repo/build-game"
: >"$t/fail"
run "$semi"
rm -f "$t/fail"
expect "first configure fails: exit 1" [ "$code" -eq 1 ]
run
expect "then no game is taken as built" [ "$code" -eq 1 ]
expect "then it asks for the image" has "$out" "start it with: scripts/run path/to/rom.bin"
expect "then nothing is built" [ -z "$calls" ]
[ "$fail" -eq 0 ] && echo "all cases passed"
exit "$fail"
