#!/bin/sh
# A compiler warning in our code is an error where CI builds, and only there:
# scripts/test configures both of its trees with warnings as errors, a tree
# configured as its Release tree is puts -Werror on every compile and hands it
# to the ThreadSanitizer tree it builds, and the configure scripts/run makes
# for the user's game puts it on none. Stand-in cmakes (run_script_stand_ins.sh)
# record what the two scripts ask for; the real CMake then configures the
# source as asked, in scratch trees, and their compile commands are read.
#   warnings_as_errors_check.sh SOURCE_DIR
set -u
. "$(dirname "$0")/run_script_stand_ins.sh"
src=$(cd "$1" && pwd)
real_cmake=$(command -v cmake)
stand_ins "$src"

# Each configure's arguments, one a line, then an empty line.
mv "$t/bin/cmake" "$t/bin/cmake.stand_in"
cat >"$t/bin/cmake" <<STUB
#!/bin/sh
[ "\$1" = "--build" ] || { printf '%s\n' "\$@"; echo; } >>"$t/configures"
exec "$t/bin/cmake.stand_in" "\$@"
STUB
printf '#!/bin/sh\n' >"$t/bin/xvfb-run"
printf '#!/bin/sh\n' >"$t/bin/clang++"
printf '#!/bin/sh\n' >"$t/repo/scripts/check-layers"
cp "$src/scripts/test" "$t/repo/scripts/test"
chmod +x "$t/bin/cmake" "$t/bin/xvfb-run" "$t/bin/clang++" "$t/repo/scripts/check-layers" "$t/repo/scripts/test"

# configure_of TREE: the arguments of the configure of TREE, one a line.
configure_of() { awk -v tree="$1" 'BEGIN { RS = "" } { if (index("\n" $0 "\n", "\n" tree "\n")) print }' "$t/configures"; }

# replay TREE DIR: the real CMake configures the source as TREE was, into DIR.
replay() {
    args=$(configure_of "$1" | awk -v src="$src" -v dir="$2" \
        'p == "-S" { $0 = src } p == "-B" { $0 = dir } { p = $0; print }')
    # One argument a line, as recorded.
    # shellcheck disable=SC2086
    (IFS=$nl; set -f; cd "$t/repo" && "$real_cmake" $args >"$t/replay.log" 2>&1) || {
        cat "$t/replay.log"
        return 1
    }
}
# compiles DIR, with_werror DIR: how many compile commands the tree DIR has,
# and how many of them carry -Werror.
compiles() { grep -c '"command":' "$1/compile_commands.json"; }
with_werror() { grep '"command":' "$1/compile_commands.json" | grep -c -- ' -Werror '; }

# scripts/test: both trees ask for warnings as errors.
out=$(cd "$t/repo" && PATH="$t/bin:$PATH" scripts/test 2>&1)
code=$?
calls=$(cat "$t/configures" 2>/dev/null)
expect "scripts/test ran" [ "$code" -eq 0 ]
for tree in build build-asan; do
    expect "scripts/test configures $tree" [ -n "$(configure_of "$tree")" ] &&
        expect "$tree: warnings are errors" has "$(configure_of "$tree")" "-DGENESIS_WERROR=ON"
done

# Its Release tree, configured for real: -Werror on every compile, and the
# ThreadSanitizer tree it builds is told to do the same.
if replay build "$t/ci"; then
    n=$(compiles "$t/ci")
    expect "the CI tree compiles something" [ "$n" -gt 100 ]
    expect "the CI tree: -Werror on all $n compiles" [ "$(with_werror "$t/ci")" -eq "$n" ]
    expect "the CI tree: the ThreadSanitizer tree too" \
        grep -q '"--build-dir" "[^"]*" "--werror"' "$t/ci/tests/CTestTestfile.cmake"
else
    expect "the CI tree configures" false
fi

# scripts/run: the user's game, configured for real as it asks, has -Werror
# on no compile.
: >"$t/configures"
image "$t/in/game.bin" one
run "$t/in/game.bin"
calls=$(cat "$t/configures")
expect "scripts/run configures the game" [ -n "$(configure_of build-game)" ]
expect "scripts/run asks nothing of warnings" lacks "$(configure_of build-game)" "WERROR"
if replay build-game "$t/user"; then
    n=$(compiles "$t/user")
    expect "the user's tree compiles something" [ "$n" -gt 100 ]
    expect "the user's tree: -Werror on none of $n compiles" [ "$(with_werror "$t/user")" -eq 0 ]
else
    expect "the user's tree configures" false
fi
[ "$fail" -eq 0 ] && echo "all cases passed"
exit "$fail"
