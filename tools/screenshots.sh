#!/usr/bin/env bash
# Starts Zelquimo on the sample data under a virtual X server (Xvfb, 1280x800, with openbox), opens each
# window with its key and saves a picture of the whole screen per step into OUTDIR (build/screenshots by
# default). The laboratories and pathologies windows have no key: when gdb is installed they are opened by
# calling their actions in the running program, otherwise they are skipped.
#
#   bash tools/screenshots.sh [OUTDIR]
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

out=$(mkdir -p "${1:-$BUILD/screenshots}" && cd "${1:-$BUILD/screenshots}" && pwd)
exe=$BUILD/app/Zelquimo
PACKAGES+=("${X_PACKAGES[@]}" imagemagick gdb)
install_packages
[ -x "$exe" ] || build -DBUILD_TESTING=OFF
make_sample

work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A display number nobody uses: Xvfb picks it and writes it to the descriptor.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "screenshots.sh: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)

QT_QPA_PLATFORM=xcb "$exe" >"$work/zelquimo.log" 2>&1 &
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
    gdb -p "$zelquimo" -batch -nx -ex "call (void)frmPrincipal->$1()" >>"$work/gdb.log" 2>&1
}

shot 01-produtos
# The search box has the focus: a product with two active ingredients shows its name in red.
xdotool type --delay 50 'HIPERTAN'
shot 02-produtos-busca
key F2
shot 03-similares
key F3
shot 04-principio-ativo
key F4
shot 05-classificacao-mensagem
key Return
shot 06-classificacao
if command -v gdb >/dev/null; then
    action Consul_LaboratoriosExecute
    shot 07-laboratorios
    action Consul_PatologiaExecute
    shot 08-patologias
    # Drill into the first pathology: the products window shows "Patologias Relacionadas".
    key Tab Return
    shot 09-produtos-patologia
else
    echo "screenshots.sh: gdb is not installed; the laboratories and pathologies windows are skipped" >&2
fi
