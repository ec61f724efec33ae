# Stand-ins for the tests of scripts/run, sourced by them: a copy of the
# script in a scratch folder $t with its own setup-deps, and on PATH a cmake,
# a ninja and the game they "build". Nothing real is built.
#   cmake (configure)  records "configure <image's value>", the value byte for
#                      byte in $t/rom_value and the evidence list in
#                      $t/evidence; writes the cache as CMake does (the
#                      image's path made absolute and its "..", "." and
#                      "//" taken out as text), and build.ninja unless the
#                      value holds a ';' (as CMake fails on one) or $t/fail
#                      is there
#   cmake --build      records "build <target>"; the genesis_routines target
#                      the SHA-1 of the image CMake was given (by sha1sum) in
#                      $t/translated, the genesis target the game and the
#                      identity header rom_identity would write (that SHA-1).
#                      With $t/flip there, the first build writes its bytes
#                      over the file $t/flip_to names (a file changed while
#                      the game is built). With $t/hold there, the
#                      genesis_routines target makes $t/holding and waits
#                      until $t/hold is gone (a build that takes a while)
#   ninja              has no work to do
#   the game           records "genesis <arguments>" and its first argument
#                      byte for byte in $t/game_arg
# The helpers serve tests with stand-ins of their own too: run [args] sets
# $out, $code and $calls; expect WHAT CONDITION... reports a failure; image
# FILE TITLE writes an image; read_raw FILE sets $raw to a file's bytes, a
# newline at the end included.
#   . run_script_stand_ins.sh; stand_ins SOURCE_DIR
unset GENESIS_USER_DIR
nl='
'
fail=0

stand_ins() {
    t=$(mktemp -d) || exit 1
    trap 'chmod -R u+rwx "$t"; rm -rf "$t"' EXIT
    mkdir -p "$t/repo/scripts" "$t/bin" "$t/in"
    cp "$1/scripts/run" "$t/repo/scripts/run"
    printf '#!/bin/sh\n' >"$t/repo/scripts/setup-deps"
    cat >"$t/bin/cmake" <<STUB
#!/bin/sh
if [ "\$1" = "--build" ]; then
    for a; do target=\$a; done
    echo "build \$target" >>"$t/calls"
    if [ -f "$t/flip" ]; then
        cat "$t/flip" >"\$(cat "$t/flip_to")"
        rm -f "$t/flip"
    fi
    mkdir -p "\$2/host/CMakeFiles" "\$2/generated"
    case "\$target" in genesis_routines | genesis) ;; *) exit 0 ;; esac
    if [ "\$target" = genesis_routines ] && [ -f "$t/hold" ]; then
        : >"$t/holding"
        while [ -f "$t/hold" ]; do sleep 0.05; done
    fi
    rom=\$(sed -n 's/^GENESIS_ROM:FILEPATH=//p' "\$2/CMakeCache.txt")
    sha=\$(sha1sum <"\$rom" | cut -c 1-40)
    [ "\$target" = genesis_routines ] && printf '%s\n' "\$sha" >"$t/translated"
    [ "\$target" = genesis ] || exit 0
    printf 'inline constexpr char kSha1[] = "%s";\n' "\$sha" >"\$2/generated/game_identity.h"
    cat >"\$2/host/genesis" <<'GAME'
#!/bin/sh
echo "genesis \$*" >>"$t/calls"
printf '%s' "\${1-}" >"$t/game_arg"
GAME
    chmod +x "\$2/host/genesis"
    exit 0
fi
rom=
mkdir -p build-game
: >build-game/CMakeCache.txt
for a; do
    case "\$a" in
        -DGENESIS_ROM=*) rom=\${a#-DGENESIS_ROM=} ;;
        -DGENESIS_CODEGEN_EVIDENCE=*) printf '%s\n' "\${a#-DGENESIS_CODEGEN_EVIDENCE=}" >"$t/evidence" ;;
    esac
    case "\$a" in
        -DGENESIS_ROM=*) ;;
        -D*=*) a=\${a#-D}; printf '%s:STRING=%s\n' "\${a%%=*}" "\${a#*=}" >>build-game/CMakeCache.txt ;;
    esac
done
echo "configure \$rom" >>"$t/calls"
printf '%s' "\$rom" >"$t/rom_value"
printf 'GENESIS_ROM:FILEPATH=%s\n' "\$(realpath -sm -- "\$rom")" >>build-game/CMakeCache.txt
case "\$rom" in *";"*) echo "CMake Error: no such file \${rom%%;*}" >&2; exit 1 ;; esac
[ -e "$t/fail" ] && { echo "CMake Error: asked to fail" >&2; exit 1; }
: >build-game/build.ninja
STUB
    printf '#!/bin/sh\necho "ninja: no work to do."\n' >"$t/bin/ninja"
    chmod +x "$t/repo/scripts/run" "$t/repo/scripts/setup-deps" "$t/bin/cmake" "$t/bin/ninja"
}

# image FILE TITLE: a 1 MiB image with the cartridge header's "SEGA" at $100.
image() {
    dd if=/dev/zero of="$1" bs=1024 count=1024 2>/dev/null
    printf 'SEGA MEGA DRIVE %s' "$2" | dd of="$1" bs=1 seek=256 conv=notrunc 2>/dev/null
}

read_raw() {
    raw=$(cat "$1" 2>/dev/null && printf x)
    raw=${raw%x}
}

# run [args]: scripts/run from $t/in with no desktop (a DISPLAY of $desktop
# when that is set) and no terminal (the environment's own settings may be
# put before it with env).
run() {
    rm -f "$t/calls" "$t/game_arg" "$t/rom_value"
    out=$(cd "$t/in" && env -u DISPLAY -u WAYLAND_DISPLAY ${desktop:+"DISPLAY=$desktop"} PATH="$t/bin:$PATH" timeout 20 \
        "$t/repo/scripts/run" "$@" </dev/null 2>&1)
    code=$?
    calls=$(cat "$t/calls" 2>/dev/null)
}

expect() {
    failed=$1
    shift
    if ! "$@"; then
        printf 'FAIL %s\nexit %s, calls:\n%s\noutput:\n%s\n' "$failed" "$code" "$calls" "$out"
        fail=1
    fi
}
has() { printf '%s' "$1" | grep -qF -- "$2"; }
lacks() { ! has "$@"; }
