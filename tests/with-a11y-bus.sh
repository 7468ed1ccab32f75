#!/usr/bin/env bash
# Runs a command as a screen reader's user has the desktop: a private session bus with the accessibility bus
# started on it, and Qt's bridge to that bus switched on. Usage: with-a11y-bus.sh PROGRAM [ARGS...]
set -euo pipefail

if [ -z "${ZELQUIMO_A11Y_BUS:-}" ]; then
    export ZELQUIMO_A11Y_BUS=1
    exec dbus-run-session -- "$0" "$@"
fi
# Asking for the accessibility bus's address starts it.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress > /dev/null
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
exec "$@"
