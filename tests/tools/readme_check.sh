#!/bin/sh
# The README names ways that work in this game: replay recording stops with
# GENESIS_REPLAY_RECORD=0 (the Playtest Diagnostics switch is on pages this
# game never shows), keyboard profiles have their own folder, and the first
# scripts/run without an image asks for the image. What it leaves out is
# said as the code has it (the launcher's mod provider is null by design),
# and every program option the README names is one the program knows.
#   readme_check.sh SOURCE_DIR
readme=$1/README.md
fail=0
has() { grep -qF -- "$1" "$readme" || { echo "FAIL: README does not say: $1"; fail=1; }; }
lacks() { ! grep -qF -- "$1" "$readme" || { echo "FAIL: README still says: $1"; fail=1; }; }
has 'GENESIS_REPLAY_RECORD=0'
lacks 'Playtest Diagnostics'
has 'tarvex-ui/keyboard-profiles/genesis/'
has 'also with `GENESIS_USER_DIR` set'
has 'it asks for the image'
lacks 'or, before any, a plain build'
has '## What works'
has '## What it does not do'
lacks 'This is an early build'
lacks 'only for a game that hands it a mod provider'
has 'mod provider is null by design'
# Options of scripts/test and scripts/fuzz are those scripts' own.
for option in $(grep -o -- '--[a-z][a-z-]*' "$readme" | sort -u); do
    case $option in --release|--sanitize|--runs|--seconds) continue ;; esac
    grep -qF -- "\"$option\"" "$1/host/command_line.cpp" ||
        { echo "FAIL: README names $option, which the program does not know"; fail=1; }
done
[ "$fail" -eq 0 ] && echo "README says what works"
exit "$fail"
