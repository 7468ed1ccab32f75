#!/usr/bin/env bash
# Runs one test program on a private X server (Xvfb, on a display number it picks itself) with the openbox
# window manager, and stops both afterwards. The test's own folders come from own-world.sh, which runs this.
# Usage: under-x.sh PROGRAM [ARGS...]
set -euo pipefail

# The sanitizer run checks our own code's memory, not the platform: there the X libraries' own leaks and
# their strndup of unterminated buffers would only hide what matters, so it asks for Qt's offscreen platform.
if [ "${ZELQUIMO_TEST_PLATFORM:-}" = offscreen ]; then
    export QT_QPA_PLATFORM=offscreen
    exec "$@"
fi

work=$(mktemp -d)
xvfb=
wm=
cleanup() {
    [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    [ -n "$wm" ] && wait "$wm" 2>/dev/null || true
    [ -n "$xvfb" ] && wait "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb writes the display it took to the pipe once it accepts clients.
mkfifo "$work/display" "$work/wm"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
read -r number <"$work/display"
export DISPLAY=":$number"

# openbox runs its start-up command once it manages the screen.
HOME=$work openbox --sm-disable --startup "sh -c 'echo ready >$work/wm'" >/dev/null 2>&1 &
wm=$!
read -r _ <"$work/wm"

export QT_QPA_PLATFORM=xcb
"$@"
