#!/bin/sh
# scripts/run knows the image its game was built for by its bytes, however
# its path is spelled: through "..", "./", "//", a link to it or to its
# folder, run twice, nothing is configured, built or said about building;
# the game gets the path as named and a run without an image plays it.
# Stand-ins for cmake (which takes "..", "." and "//" out of a path as
# CMake does), ninja and the game.
#   run_script_path_spelling.sh SOURCE_DIR
set -u
. "$(dirname "$0")/run_script_stand_ins.sh"
stand_ins "$1"
mkdir -p "$t/in/roms" "$t/in/sub"
img="$t/in/roms/img.bin"
image "$img" built
ln -s img.bin "$t/in/roms/link.bin"
ln -s roms "$t/in/folder"
run "$img"
expect "the first build" [ "$code" -eq 0 ]
# what | the path as named, from $t/in
while IFS='|' read -r what name; do
    for pass in first second; do
        run "$name" --max-frames 2
        read_raw "$t/game_arg"
        expect "$what, $pass run: started" [ "$code" -eq 0 ]
        expect "$what, $pass run: nothing configured or built" [ "$calls" = "build genesis_routines_evidence
genesis $raw --max-frames 2" ]
        expect "$what, $pass run: nothing said" lacks "$out" "Building"
        expect "$what, $pass run: the game gets that image" [ "$raw" -ef "$img" ]
    done
    run --max-frames 2
    read_raw "$t/game_arg"
    expect "$what: then without an image, that image" [ "$raw" -ef "$img" ]
done <<CASES
..|sub/../roms/img.bin
./|./roms/./img.bin
//|$t/in//roms//img.bin
a link to the image|roms/link.bin
a link to its folder|folder/img.bin
CASES
[ "$fail" -eq 0 ] && echo "all cases passed"
exit "$fail"
