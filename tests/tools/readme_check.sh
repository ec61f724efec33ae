#!/bin/sh
# The README names ways that work in this game: replay recording stops with
# GENESIS_REPLAY_RECORD=0 (the Playtest Diagnostics switch is on pages this
# game never shows), keyboard profiles have their own folder, and the first
# scripts/run without an image asks for the image.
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
[ "$fail" -eq 0 ] && echo "README says what works"
exit "$fail"
