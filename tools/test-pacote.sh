#!/usr/bin/env bash
# The Debian package as a pharmacy gets it: builds it with CPack, installs it with apt, starts the installed
# program under Xvfb as two ordinary users at the same time (one from the menu entry, one by the command
# `zelquimo`), reads what their windows show, then purges the package and checks that none of its files is
# left. Run as root on a machine it may change: it installs and purges the package "zelquimo" and creates
# and deletes two users. Screenshots and reports go to build/pacote.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [ "$(id -u)" -ne 0 ]; then
    echo "${0##*/}: run as root" >&2
    exit 1
fi
PACKAGES+=(dpkg-dev xdotool x11-utils imagemagick desktop-file-utils)
install_packages
build -DBUILD_TESTING=ON

out=$BUILD/pacote
users=(zqpacote1 zqpacote2)
probe=/tmp/zelquimo-probe
caption='Dosavia Zelquimo - Ver. 1.00 Atualizada em 13/02/2006'
bound=180 # seconds any one wait may take at most

fail() {
    echo "FALHOU: $*" >&2
    exit 1
}

# Waits until the command succeeds, for at most $bound seconds.
wait_for() {
    local deadline=$((SECONDS + bound))
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.5
    done
}

cleanup() {
    local pid u
    for u in "${users[@]}"; do
        if [ -f "/home/$u/relatorio/pid" ]; then kill -KILL "$(cat "/home/$u/relatorio/pid")" 2>/dev/null || true; fi
    done
    for pid in "${sessions[@]}"; do wait "$pid" 2>/dev/null || true; done
    if dpkg-query -W -f='${Status}' zelquimo 2>/dev/null | grep -q installed; then
        apt-get purge -y -q -o DPkg::Lock::Timeout=600 zelquimo >/dev/null || true
    fi
    for u in "${users[@]}"; do
        if id "$u" >/dev/null 2>&1; then
            rm -rf "/run/user/$(id -u "$u")"
            userdel -r "$u" 2>/dev/null || true
        fi
    done
    rm -rf "$probe"
}
sessions=()
trap cleanup EXIT
cleanup

# 1. The package.
rm -rf "$out"
mkdir -p "$out/deb" "$out/lock"
# Root's own engine here keeps its locks apart: in the system's folder one process may hold the engine alone.
export FIREBIRD_LOCK=$out/lock
(cd "$BUILD" && cpack -G DEB -B "$out/deb" >"$out/cpack.log") || { cat "$out/cpack.log"; fail "cpack"; }
deb=$(ls "$out"/deb/zelquimo_*.deb)
dpkg-deb -I "$deb" | tee "$out/control.txt"
dpkg-deb -c "$deb" | tee "$out/contents.txt"
grep -q '^ Depends:.*libqt6widgets6' "$out/control.txt" || fail "Depends lacks Qt 6 Widgets"
for dep in libfbclient2 firebird3.0-server-core fonts-wine fonts-liberation2 qt6-translations-l10n; do
    grep -q "^ Depends:.*\b$dep\b" "$out/control.txt" || fail "Depends lacks $dep"
done

# 2. Installed with apt.
(cd "$out/deb" && apt install -y -o DPkg::Lock::Timeout=600 ./"$(basename "$deb")") || fail "apt install"
[ "$(readlink -f /usr/bin/zelquimo)" = /opt/zelquimo/Zelquimo ] || fail "/usr/bin/zelquimo does not lead to /opt/zelquimo/Zelquimo"
for ini in Zelquimo.INI ZelquimoLogin.INI; do
    [ -r "/opt/zelquimo/$ini" ] || fail "/opt/zelquimo/$ini missing"
done
db=/opt/zelquimo/dados/mxskin99.skn
[ "$(stat -c '%a %U' "$db")" = "444 root" ] || fail "$db: $(stat -c '%a %U' "$db"), not 444 root"
fbstat -h "$db" | grep -q 'Attributes.*read only' || fail "$db is not in read-only mode"
desktop-file-validate /usr/share/applications/zelquimo.desktop || fail "desktop entry"
grep -q '^Categories=Office;MedicalSoftware;$' /usr/share/applications/zelquimo.desktop || fail "categories"
for size in 16 22 24 32 48 64 128 256; do
    [ -f "/usr/share/icons/hicolor/${size}x${size}/apps/zelquimo.png" ] || fail "icon ${size}x${size} missing"
done
[ -f /usr/share/icons/hicolor/scalable/apps/zelquimo.svg ] || fail "scalable icon missing"

# What the products window must list: every product of the sample that has its laboratory, the first by
# name first. Read before any user opens the file (root's own engine would want it alone).
products=$(printf 'SET HEADING OFF;\nSELECT COUNT(*) FROM produto JOIN laboratorio ON lab_codigo = pro_codigo_lab;\n' |
    isql-fb -q -ch UTF8 "$db" -user SYSDBA | tr -d ' \n')
first=$(printf 'SET HEADING OFF;\nSELECT FIRST 1 pro_nome FROM produto ORDER BY pro_nome;\n' |
    isql-fb -q -ch UTF8 "$db" -user SYSDBA | sed -e 's/[[:space:]]*$//' -e '/^$/d' | head -n 1)
((products > 0)) || fail "the installed sample has no products"
echo "sample: $products products, the first by name $first"

# 3. Two ordinary users at the same time, each in an X session of their own.
mkdir -p "$probe/generic"
cp "$BUILD/tests/probe/generic/libzelquimoprobe.so" "$probe/generic/"
chmod -R a+rX "$probe"
cat >"$probe/session.sh" <<'EOF'
# In an X session of the user: starts the program as told, waits until the probe sees the products window
# with rows, records the main window as X shows it and a screenshot, then keeps the program running until
# the file "stop" appears.
set -u
start=$1 dir=$2 bound=$3 caption=$4
cd "$dir"
export QT_PLUGIN_PATH=$(dirname "$0") QT_QPA_GENERIC_PLUGINS=zelquimoprobe:$dir/report
sh -c "exec $start" >"$dir/stdout" 2>"$dir/stderr" &
pid=$!
echo "$pid" >"$dir/pid"
deadline=$((SECONDS + bound))
until grep -q '^grid .* rows [1-9]' "$dir/report" 2>/dev/null; do
    kill -0 "$pid" 2>/dev/null || { echo "the program ended" >"$dir/error"; exit 1; }
    ((SECONDS < deadline)) || { echo "no products window with rows" >"$dir/error"; exit 1; }
    sleep 0.5
done
window=$(xdotool search --name "^${caption//./\\.}\$" | head -n 1)
echo "$window" >"$dir/window"
if [ -n "$window" ]; then
    xprop -id "$window" WM_CLASS WM_NAME >"$dir/xprop"
    xprop -id "$window" _NET_WM_ICON | head -n 1 >>"$dir/xprop"
fi
import -window root "$dir/screen.png"
touch "$dir/ready"
until [ -e "$dir/stop" ] || ((SECONDS >= deadline + bound)); do
    kill -0 "$pid" 2>/dev/null || { echo "the program ended" >"$dir/error"; exit 1; }
    sleep 0.5
done
# Ended as a session's end does (SIGTERM); if it has not ended after 30 s, it is killed.
kill "$pid"
deadline=$((SECONDS + 30))
while kill -0 "$pid" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.5; done
if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    echo "SIGTERM did not end the program; killed" >"$dir/ended"
else
    echo "ended by SIGTERM" >"$dir/ended"
fi
wait "$pid" 2>/dev/null
exit 0
EOF

menu_exec=$(sed -n 's/^Exec=//p' /usr/share/applications/zelquimo.desktop)
start_session() { # user, how to start, 1 to have a runtime folder (as a desktop login gives)
    local user=$1 start=$2 runtime=$3 home dir env=()
    useradd -m -s /bin/bash "$user"
    home=$(getent passwd "$user" | cut -d: -f6)
    dir=$home/relatorio
    runuser -u "$user" -- mkdir -p "$dir"
    if [ "$runtime" = 1 ]; then
        install -d -m 0700 -o "$user" -g "$user" "/run/user/$(id -u "$user")"
        env+=("XDG_RUNTIME_DIR=/run/user/$(id -u "$user")")
    fi
    runuser -u "$user" -- env -i HOME="$home" USER="$user" LOGNAME="$user" PATH=/usr/local/bin:/usr/bin:/bin \
        LANG=C.UTF-8 "${env[@]}" xvfb-run -a -s '-screen 0 1280x800x24' \
        bash "$probe/session.sh" "$start" "$dir" "$bound" "$caption" &
    sessions+=($!)
}

session_ready() { [ -e "$1/ready" ] || [ -e "$1/error" ]; }

check_session() { # user, expected lock folder
    local user=$1 lock=$2 dir
    dir=$(getent passwd "$user" | cut -d: -f6)/relatorio
    [ ! -e "$dir/error" ] || { cat "$dir/error" "$dir/stderr" >&2; fail "$user: $(cat "$dir/error")"; }
    echo "--- $user"
    cat "$dir/report" "$dir/xprop"
    cp "$dir/screen.png" "$out/tela-$user.png"
    grep -qx "dir /opt/zelquimo" "$dir/report" || fail "$user: the program did not find its folder through the link"
    grep -qx "FIREBIRD /opt/zelquimo/firebird" "$dir/report" || fail "$user: the shared engine settings were not used"
    grep -qx "FIREBIRD_LOCK $lock" "$dir/report" || fail "$user: lock folder is not $lock"
    [ -e "$lock/fb_init" ] || fail "$user: the engine kept no lock files in $lock"
    grep -qx "main $caption" "$dir/report" || fail "$user: main window caption"
    [ -s "$dir/window" ] || fail "$user: X shows no window captioned $caption"
    grep -q '^_NET_WM_ICON(CARDINAL)' "$dir/xprop" || fail "$user: the main window has no icon"
    [ "$(compare -metric AE "$dir/report.icon16.png" /usr/share/icons/hicolor/16x16/apps/zelquimo.png null: 2>&1)" = 0 ] ||
        fail "$user: the main window's icon is not the program's"
    grep -q '^child Produtos' "$dir/report" || fail "$user: no products window"
    grep -qx "grid .* rows $products" "$dir/report" || fail "$user: the products window does not list the $products products"
    grep -A1 -x "grid .* rows $products" "$dir/report" | grep -m1 '^row ' | grep -qF "row $first|" ||
        fail "$user: the first product is not $first"
    kill -0 "$(cat "$dir/pid")" 2>/dev/null || fail "$user: the program is not running"
}

start_session "${users[0]}" "$menu_exec" 1
dir1=/home/${users[0]}/relatorio
wait_for session_ready "$dir1" || fail "${users[0]}: nothing within $bound s"
check_session "${users[0]}" "/run/user/$(id -u "${users[0]}")/zelquimo"

start_session "${users[1]}" zelquimo 0
dir2=/home/${users[1]}/relatorio
wait_for session_ready "$dir2" || fail "${users[1]}: nothing within $bound s"
check_session "${users[1]}" "/home/${users[1]}/.cache/zelquimo"
# The first user's program still runs beside the second's.
check_session "${users[0]}" "/run/user/$(id -u "${users[0]}")/zelquimo"

touch "$dir1/stop" "$dir2/stop"
for pid in "${sessions[@]}"; do wait "$pid" || fail "a session did not end cleanly"; done
sessions=()
for u in "${users[@]}"; do echo "$u: $(cat "/home/$u/relatorio/ended")"; done

# 4. Purged, nothing of it left.
apt-get purge -y -q -o DPkg::Lock::Timeout=600 zelquimo || fail "apt purge"
left=()
while read -r path; do
    path=/${path#./}
    [[ $path == */ ]] && continue
    if [ -e "$path" ] || [ -L "$path" ]; then left+=("$path"); fi
done < <(awk '{ print $6 }' "$out/contents.txt")
for folder in /opt/zelquimo /etc/opt/zelquimo /usr/share/doc/zelquimo; do
    [ ! -e "$folder" ] || left+=("$folder")
done
[ ${#left[@]} -eq 0 ] || fail "left after purge: ${left[*]}"
echo "OK: package built, installed, used by two users at once and purged without leftovers ($out)"
