#!/usr/bin/env bash
# Starts Zelquimo on the sample data under a virtual X server (tests/under-x.sh: Xvfb, 1280x800, openbox), opens each
# window with its key and saves a picture of the whole screen per step into OUTDIR (build/screenshots by
# default). The laboratories and pathologies windows have no key: when gdb is installed they are opened by
# calling their actions in the running program, otherwise they are skipped.
#
#   bash tools/screenshots.sh [OUTDIR]
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# The steps run again under tests/under-x.sh, the one starter of X with its window manager.
under_x=0
if [ "${1:-}" = --under-x ]; then
    under_x=1
    shift
fi
out=$(mkdir -p "${1:-$BUILD/screenshots}" && cd "${1:-$BUILD/screenshots}" && pwd)
exe=$BUILD/app/Zelquimo
if [ "$under_x" = 0 ]; then
    PACKAGES+=("${X_PACKAGES[@]}" imagemagick gdb)
    install_packages
    [ -x "$exe" ] || build -DBUILD_TESTING=OFF
    make_sample
    exec bash "$ROOT/tests/own-world.sh" bash "$ROOT/tests/under-x.sh" bash "${BASH_SOURCE[0]}" --under-x "$out"
fi

work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

"$exe" >"$work/zelquimo.log" 2>&1 &
zelquimo=$!
pids+=($zelquimo)
timeout 30 xdotool search --sync --onlyvisible --name '^Dosavia Zelquimo' >/dev/null ||
    { echo "screenshots.sh: the main window did not appear" >&2; cat "$work/zelquimo.log" >&2; exit 1; }

# The child windows live inside the main window, so there is nothing to wait for but the repaint.
shot() {
    sleep 1
    import -window root "$out/$1.png"
    echo "$out/$1.png"
}
key() {
    xdotool key --clearmodifiers "$@"
}
# Runs one action of the main window inside the program, between two events of its loop.
action() {
    gdb -p "$zelquimo" -batch -nx -ex "call (void)frmPrincipal->$1()" >>"$work/gdb.log" 2>&1 ||
        { echo "screenshots.sh: gdb could not call $1" >&2; cat "$work/gdb.log" >&2; return 1; }
}

shot 01-produtos
# The search box has the focus: a product with two active ingredients shows its name in red.
xdotool type --delay 50 'HIPERTAN'
shot 02-produtos-busca
# The current presentation's equivalents, the cheapest per unit first; Esc closes them.
key F6
shot 02b-equivalentes
key Escape
key F2
shot 03-similares
key F3
shot 04-principio-ativo
key F4
shot 05-classificacao-mensagem
key Return
shot 06-classificacao
# Where the kernel refuses gdb the call (as in some containers), the two windows are skipped too.
if command -v gdb >/dev/null && action Consul_LaboratoriosExecute; then
    shot 07-laboratorios
    action Consul_PatologiaExecute
    shot 08-patologias
    # Drill into the first pathology: the products window shows "Patologias Relacionadas".
    key Tab Return
    shot 09-produtos-patologia
else
    echo "screenshots.sh: no gdb that can call into the program; the laboratories and pathologies windows are" \
        "skipped" >&2
fi
