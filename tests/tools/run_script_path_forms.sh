#!/bin/sh
# scripts/run builds the image it checked, for every name the file system
# allows: the game is started with a path to that file, CMake is given a
# name in its plain characters of a copy of its bytes, the build message
# names it as the game gets it, and a later run without an image finds it
# again. A decoy beside each image is what a path taken apart and put
# together again reached instead. Stand-ins for cmake, ninja and the game.
#   run_script_path_forms.sh SOURCE_DIR
set -u
. "$(dirname "$0")/run_script_stand_ins.sh"
stand_ins "$1"

long() {  # a name of $1 bytes with a blank in it
    name="with blank "
    while [ ${#name} -lt $(($1 - 4)) ]; do name="${name}x"; done
    printf '%s.bin' "$name"
}
absolute() { case $1 in /*) return 0 ;; esac; return 1; }
plain() { case $1 in "" | *[!A-Za-z0-9_./+,=@%:~-]*) return 1 ;; esac; return 0; }
mkdir -p "$t/in/sub" "$t/decoy/sub" "$t/other/deep"
ln -s "$t/other/deep" "$t/in/link"
image "$t/in/game.bin" decoy
image "$t/decoy/sub/game.bin" decoy
image "$t/in/nl.bin" decoy

# what | the name as typed, from $t/in | the file it names | CDPATH
while IFS='|' read -r what name file cdpath; do
    name=$(printf "$name" && printf x)
    name=${name%x}
    file=$(printf "$file" && printf x)
    file=${file%x}
    [ -e "$file" ] || image "$file" "$what"
    rm -rf "$t/repo/build-game"
    if [ -n "$cdpath" ]; then
        run_env="CDPATH=$cdpath"
    else
        run_env="UNUSED="
    fi
    rm -f "$t/calls" "$t/game_arg" "$t/rom_value"
    out=$(cd "$t/in" && env -u DISPLAY -u WAYLAND_DISPLAY -u GENESIS_USER_DIR "$run_env" PATH="$t/bin:$PATH" \
        timeout 20 "$t/repo/scripts/run" "$name" </dev/null 2>&1)
    code=$?
    calls=$(cat "$t/calls" 2>/dev/null)
    read_raw "$t/game_arg"
    given=$raw
    read_raw "$t/rom_value"
    value=$raw
    expect "$what: built and started" [ "$code" -eq 0 ]
    expect "$what: the game is given an absolute path" absolute "$given"
    expect "$what: the game's path leads to the image checked" [ "$given" -ef "$file" ]
    expect "$what: CMake's name holds the bytes of the image checked" cmp -s "$value" "$file"
    expect "$what: CMake's name is in plain characters" plain "$value"
    expect "$what: the build message names it" has "$out" "Building the game for $given ("
    # The next run without an image starts the game built for that image.
    run --max-frames 3
    read_raw "$t/game_arg"
    expect "$what: a later run started" [ "$code" -eq 0 ]
    expect "$what: a later run configures nothing" lacks "$calls" configure
    expect "$what: a later run plays that image" [ "$raw" -ef "$file" ]
done <<CASES
plain name|game.bin|$t/in/game.bin|
a name ending in a newline|nl.bin\\n|$t/in/nl.bin\\n|
a newline inside a name|two\\nlines.bin|$t/in/two\\nlines.bin|
a backslash sequence echo reads|back\\\\cslash.bin|$t/in/back\\\\cslash.bin|
a 252-byte name with a blank|$(long 252)|$t/in/$(long 252)|
a 255-byte name with a blank|$(long 255)|$t/in/$(long 255)|
CDPATH exported, a folder of that name there|sub/game.bin|$t/in/sub/game.bin|$t/decoy
.. after a link to a folder|link/../game.bin|$t/other/game.bin|
CASES
[ "$fail" -eq 0 ] && echo "all cases passed"
exit "$fail"
