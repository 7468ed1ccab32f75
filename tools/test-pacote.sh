#!/usr/bin/env bash
# The Debian package as a pharmacy gets it, on a fresh Debian 12: builds the package with CPack, makes a
# minimal Debian 12 root with debootstrap (from the mirror this machine's apt sources name), installs the
# package there with apt and nothing else, and as two ordinary users of that root starts the program under
# an X server with a window manager, imports a generated price list into each user's own folder and opens
# the program on it, ends the program by SIGTERM, then purges the package and checks that nothing of it is
# left and that the base system's folders are still there. The X server, the window manager and xdotool
# are installed into the root after the package, as tools of this test only.
#
# Then, in the same root, an ordinary user with sudo follows the README: tools/run.sh (the embedded engine
# only, and the program started as its hint for a machine without a display says) and tools/test.sh (the
# whole suite), which must leave the server's service off. Last, the package again on that root as a server
# machine: zelquimo-servidor preparar imports the list and serves it, and two users' programs connect to it
# on loopback with the lines it printed.
#
# Run as root: it mounts /proc and /dev into the root (unmounted on exit). The screenshots and reports go to
# build/pacote (the root too, while it runs, and after a failure), the base system's packages to
# build/pacote-cache.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [ "$(id -u)" -ne 0 ]; then
    echo "${0##*/}: run as root" >&2
    exit 1
fi
started=$SECONDS
PACKAGES+=("${TEST_PACKAGES[@]}" dpkg-dev debootstrap imagemagick desktop-file-utils)
install_packages
build -DBUILD_TESTING=ON

out=$BUILD/pacote
root=$out/raiz
cache=$BUILD/pacote-cache # the base system's packages, kept between runs
users=(zqpacote1 zqpacote2)
caption='Dosavia Zelquimo - Ver. 1.00 Atualizada em 13/02/2006'
bound=120 # seconds any one wait may take at most
failures=()

fail() {
    echo "FALHOU: $*" >&2
    exit 1
}

# A check whose failure is reported at the end; the rest of the run goes on.
expect() { # what, command...
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else
        echo "FALHOU: $what" >&2
        failures+=("$what")
    fi
}

in_root() { chroot "$root" "$@"; }

# Processes whose root is the test's root.
root_processes() {
    local p
    for p in /proc/[0-9]*; do
        [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && echo "${p#/proc/}"
    done
    return 0
}

unmount_root() {
    local pids m
    pids=$(root_processes)
    if [ -n "$pids" ]; then kill -KILL $pids 2>/dev/null || true; fi
    for m in dev/pts dev proc var/cache/apt/archives var/cache/zelquimo-ccache; do
        if mountpoint -q "$root/$m"; then umount -l "$root/$m"; fi
    done
}

remove_root() {
    unmount_root
    if findmnt -rn -o TARGET | grep -q "^$root/"; then fail "something is still mounted under $root"; fi
    rm -rf --one-file-system "$root"
}
trap unmount_root EXIT

wait_for() { # waits until the command succeeds, for at most $bound seconds
    local deadline=$((SECONDS + bound))
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.5
    done
}

# 1. The package.
remove_root
rm -rf "$out"
mkdir -p "$out/deb" "$out/lock" "$cache/apt"
# Root's own engine here keeps its locks apart: in the system's folder one process may hold the engine alone.
export FIREBIRD_LOCK=$out/lock
(cd "$BUILD" && cpack -G DEB -B "$out/deb" >"$out/cpack.log") || { cat "$out/cpack.log"; fail "cpack"; }
deb=$(ls "$out"/deb/zelquimo_*.deb)
dpkg-deb -I "$deb" >"$out/control.txt"
dpkg-deb -c "$deb" >"$out/contents.txt"
grep -q '^ Depends:.*libqt6widgets6' "$out/control.txt" || fail "Depends lacks Qt 6 Widgets"
for dep in libfbclient2 firebird3.0-server-core fonts-wine fonts-liberation2 qt6-translations-l10n; do
    grep -q "^ Depends:.*\b$dep\b" "$out/control.txt" || fail "Depends lacks $dep"
done
# Only the program's own folders: /opt and /etc/opt belong to the base system.
expect "the package does not list /opt or /etc/opt" \
    bash -c "! awk '{ print \$6 }' '$out/contents.txt' | grep -qx -e './opt/' -e './etc/opt/'"
engine_files=$(awk '{ print $6 }' "$out/contents.txt" | grep '^\./opt/zelquimo/firebird/.*[^/]$' | sort | xargs)
expect "the engine settings are the project's own, firebird.conf and the character sets module ($engine_files)" \
    test "$engine_files" = "./opt/zelquimo/firebird/firebird.conf ./opt/zelquimo/firebird/intl/libfbintl.so"

# 2. A fresh Debian 12 root, from the mirror this machine already uses.
sources=$out/fontes.txt # "URI suite" of every Debian 12 source of this machine
{
    if [ -f /etc/apt/sources.list ]; then
        sed -n 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]\+\)[[:space:]]\+\(bookworm[^[:space:]]*\).*/\2 \3/p' /etc/apt/sources.list
    fi
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk 'BEGIN { RS = ""; FS = "\n" }
             {
                 deb = 0; uris = ""; suites = ""
                 for (i = 1; i <= NF; i++) {
                     if ($i ~ /^Types:/ && (" " substr($i, 7) " ") ~ /[ \t]deb[ \t]/) deb = 1
                     if ($i ~ /^URIs:/) uris = substr($i, 6)
                     if ($i ~ /^Suites:/) suites = substr($i, 8)
                 }
                 if (!deb || $0 ~ /(^|\n)Enabled:[ \t]*no/) next
                 n = split(uris, u, " "); m = split(suites, s, " ")
                 for (a = 1; a <= n; a++) for (b = 1; b <= m; b++) if (s[b] ~ /^bookworm/) print u[a], s[b]
             }' "$f"
    done
    for f in /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        sed -n 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]\+\)[[:space:]]\+\(bookworm[^[:space:]]*\).*/\2 \3/p' "$f"
    done
} | sort -u >"$sources"
mirror=$(awk '$2 == "bookworm" { print $1; exit }' "$sources")
[ -n "$mirror" ] || fail "no Debian 12 (bookworm) source in this machine's apt sources"

t0=$SECONDS
base=$cache/bookworm-minbase.tgz
if [ ! -f "$base" ]; then
    debootstrap --variant=minbase --make-tarball="$base.new" bookworm "$out/raiz-tarball" "$mirror" >"$out/debootstrap.log" 2>&1 ||
        { tail -n 20 "$out/debootstrap.log"; fail "debootstrap --make-tarball"; }
    rm -rf "$out/raiz-tarball"
    mv "$base.new" "$base"
fi
debootstrap --variant=minbase --unpack-tarball="$base" bookworm "$root" "$mirror" >>"$out/debootstrap.log" 2>&1 ||
    { tail -n 20 "$out/debootstrap.log"; fail "debootstrap"; }
echo "fresh root: $((SECONDS - t0)) s"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts" # a bind of /dev alone leaves its terminals out
mount --bind "$cache/apt" "$root/var/cache/apt/archives"
cp /etc/resolv.conf "$root/etc/resolv.conf"
awk '{ print "deb " $1 " " $2 " main" }' "$sources" >"$root/etc/apt/sources.list"
# No service of any package starts inside the root.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
# The folders of the base system, to find again after the purge.
in_root find / -xdev -type d -not -path '/proc/*' -not -path '/dev/*' -not -path '/tmp/*' \
    -not -path '/var/cache/*' -not -path '/var/lib/apt/*' -not -path '/var/log/*' | sort >"$out/pastas-antes.txt"
grep -qx /opt "$out/pastas-antes.txt" && grep -qx /etc/opt "$out/pastas-antes.txt" ||
    fail "the fresh root has no /opt or /etc/opt"

apt_root() { in_root env DEBIAN_FRONTEND=noninteractive apt-get -q -o APT::Sandbox::User=root "$@"; }
apt_root update >"$out/apt-update.log" 2>&1 || { tail "$out/apt-update.log"; fail "apt-get update in the root"; }

# 3. The package, installed with apt and nothing else.
cp "$deb" "$root/tmp/"
t0=$SECONDS
apt_root install -y --no-install-recommends "/tmp/$(basename "$deb")" >"$out/apt-install.log" 2>&1 ||
    { tail -n 30 "$out/apt-install.log"; fail "apt-get install ./$(basename "$deb") in the root"; }
echo "package and its dependencies installed: $((SECONDS - t0)) s"
in_root dpkg-query -W -f='${Package}\n' >"$out/pacotes.txt"
expect "the Firebird server is not installed (the package does not need it)" \
    bash -c "! grep -qx firebird3.0-server '$out/pacotes.txt' && [ ! -e '$root/etc/firebird/3.0/databases.conf' ]"
[ "$(in_root readlink -f /usr/bin/zelquimo)" = /opt/zelquimo/Zelquimo ] || fail "/usr/bin/zelquimo does not lead to /opt/zelquimo/Zelquimo"
db=$root/opt/zelquimo/dados/mxskin99.skn
[ "$(stat -c '%a %U' "$db")" = "444 root" ] || fail "$db: $(stat -c '%a %U' "$db"), not 444 root"
desktop-file-validate "$root/usr/share/applications/zelquimo.desktop" || fail "desktop entry"
grep -q '^Categories=Office;MedicalSoftware;$' "$root/usr/share/applications/zelquimo.desktop" || fail "categories"
# The importer's window, from its own menu entry: the entry is valid, its program installed with its libraries.
atualiza=$root/usr/share/applications/zelquimo-atualiza.desktop
desktop-file-validate "$atualiza" || fail "the importer window's desktop entry"
grep -qx 'Name=Atualizar lista de preços' "$atualiza" || fail "the importer window's entry is not named \"Atualizar lista de preços\""
atualiza_exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$atualiza")
atualiza_bin=$(in_root bash -c "readlink -f \"\$(command -v $atualiza_exec)\"")
[ -n "$atualiza_bin" ] && [ -x "$root$atualiza_bin" ] || fail "the importer window's program $atualiza_exec is not installed"
! in_root ldd "$atualiza_bin" | grep -q 'not found' || fail "the importer window's program misses libraries"
for size in 16 22 24 32 48 64 128 256; do
    [ -f "$root/usr/share/icons/hicolor/${size}x${size}/apps/zelquimo.png" ] || fail "icon ${size}x${size} missing"
done

# What the products window must list: every product of the sample that has its laboratory, the first by
# name first (read here with this machine's own tools, before anyone opens the file).
count_products() { # database file -> "count|first name"
    local n first
    n=$(printf 'SET HEADING OFF;\nSELECT COUNT(*) FROM produto JOIN laboratorio ON lab_codigo = pro_codigo_lab;\n' |
        isql-fb -q -ch UTF8 "$1" -user SYSDBA | tr -d ' \n')
    first=$(printf 'SET HEADING OFF;\nSELECT FIRST 1 pro_nome FROM produto ORDER BY pro_nome;\n' |
        isql-fb -q -ch UTF8 "$1" -user SYSDBA | sed -e 's/[[:space:]]*$//' -e '/^$/d' | head -n 1)
    echo "$n|$first"
}
sample=$(count_products "$db")
echo "sample: ${sample%%|*} products, the first by name ${sample#*|}"

# 4. Test tools, installed after the package so that they cannot stand in for a missing dependency.
apt_root install -y --no-install-recommends xvfb openbox xdotool x11-utils >"$out/apt-tools.log" 2>&1 ||
    { tail "$out/apt-tools.log"; fail "installing the test tools in the root"; }
mkdir -p "$root/tmp/sonda/generic"
cp "$BUILD/tests/probe/generic/libzelquimoprobe.so" "$root/tmp/sonda/generic/"
cat >"$root/tmp/sonda/sessao.sh" <<'EOF'
# Starts the program as told and waits until it shows what was asked ("janela": the products window with
# rows; "erro": the start-up error box), writes "ready", then keeps it running until "stop" appears, ends
# it by SIGTERM and writes its exit status to "ended" ("killed" when it was still running after 20 s).
set -u
start=$1 dir=$2 bound=$3 caption=$4 wait=$5
mkdir -p "$dir" && cd "$dir" || exit 1
export QT_PLUGIN_PATH=/tmp/sonda QT_QPA_GENERIC_PLUGINS=zelquimoprobe:$dir/report
sh -c "exec $start" >"$dir/stdout" 2>"$dir/stderr" &
pid=$!
echo "$pid" >"$dir/pid"
deadline=$((SECONDS + bound))
while :; do
    if [ "$wait" = janela ]; then
        grep -q '^grid .* rows [1-9]' "$dir/report" 2>/dev/null && break
    else
        xdotool search --name '^Erro!$' >"$dir/window" 2>/dev/null && break
    fi
    kill -0 "$pid" 2>/dev/null || { wait "$pid"; echo "the program ended, exit $?" >"$dir/error"; exit 1; }
    ((SECONDS < deadline)) || { echo "nothing shown within $bound s" >"$dir/error"; exit 1; }
    sleep 0.5
done
if [ "$wait" = janela ]; then
    xdotool search --name "^${caption//./\\.}\$" | head -n 1 >"$dir/window"
fi
[ -s "$dir/window" ] && xprop -id "$(head -n 1 "$dir/window")" WM_NAME >"$dir/xprop"
touch "$dir/ready"
until [ -e "$dir/stop" ] || ((SECONDS >= deadline + bound)); do sleep 0.5; done
kill -TERM "$pid"
deadline=$((SECONDS + 20))
while kill -0 "$pid" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.5; done
if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    wait "$pid"
    echo killed >"$dir/ended"
else
    wait "$pid"
    echo "$?" >"$dir/ended"
fi
EOF
chmod -R a+rX "$root/tmp/sonda"

# One X server with a window manager per display, its screen kept in a file that this machine converts.
start_display() { # number
    mkdir -p "$root/tmp/tela$1"
    in_root Xvfb ":$1" -screen 0 1280x800x24 -nolisten tcp -fbdir "/tmp/tela$1" >"$out/xvfb$1.log" 2>&1 &
    wait_for test -S "$root/tmp/.X11-unix/X$1" || fail "Xvfb :$1 did not start"
    in_root env DISPLAY=":$1" HOME=/root openbox >"$out/openbox$1.log" 2>&1 &
    wait_for in_root env DISPLAY=":$1" xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 ||
        fail "openbox did not start on :$1"
}
screenshot() { # display, name; the PNG must show more than a few colours
    convert "xwd:$root/tmp/tela$1/Xvfb_screen0" "$out/$2.png" || return 1
    local colours
    colours=$(identify -format '%k' "$out/$2.png")
    echo "$2.png: $colours colours"
    ((colours > 50))
}

uid_of() { in_root id -u "$1"; }
home_of() { echo "/home/$1"; }

# A session of USER on DISPLAY: "how" is "desktop" (a runtime folder of the user's own, as a desktop login
# gives) or "su" (the runtime folder still root's, as after su or sudo -u). Extra "VAR=value" go to env.
session() { # name, user, display, how, start, wait-for, extra env...
    local name=$1 user=$2 display=$3 how=$4 start=$5 waitfor=$6 env=()
    shift 6
    local dir
    dir=$(home_of "$user")/relatorio/$name
    case $how in
    desktop) env+=("XDG_RUNTIME_DIR=/run/user/$(uid_of "$user")") ;;
    su) env+=("XDG_RUNTIME_DIR=/run/user/0") ;;
    esac
    in_root runuser -u "$user" -- env -i HOME="$(home_of "$user")" USER="$user" LOGNAME="$user" \
        PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 DISPLAY=":$display" "${env[@]}" "$@" \
        bash /tmp/sonda/sessao.sh "$start" "$dir" "$bound" "$caption" "$waitfor" >/dev/null 2>&1 &
    echo "$root$dir"
}
ready() { [ -e "$1/ready" ] || [ -e "$1/error" ]; }
# Ends a session by SIGTERM and gives the program's exit status ("killed": it did not end).
end_session() {
    touch "$1/stop"
    if wait_for ended "$1" && [ -e "$1/ended" ]; then cat "$1/ended"; else echo "no end: $(cat "$1/error" 2>/dev/null)"; fi
}
ended() { [ -e "$1/ended" ] || [ -e "$1/error" ]; }

check_window() { # report folder, expected "count|first", expected lock folder (in the root; empty: not checked)
    local dir=$1 rows=${2%%|*} first=${2#*|} lock=$3
    [ ! -e "$dir/error" ] || { cat "$dir/error" "$dir/stderr" >&2; return 1; }
    grep -qx "main $caption" "$dir/report" || { echo "main window caption" >&2; return 1; }
    grep -q "^WM_NAME.*\"$caption\"" "$dir/xprop" || { echo "X shows no window captioned $caption" >&2; return 1; }
    grep -q '^child Produtos' "$dir/report" || { echo "no products window" >&2; return 1; }
    grep -qx "grid .* rows $rows" "$dir/report" || { echo "the products window does not list $rows products" >&2; return 1; }
    grep -A1 -x "grid .* rows $rows" "$dir/report" | grep -m1 '^row ' | grep -qF "row $first|" ||
        { echo "the first product is not $first" >&2; return 1; }
    if [ -n "$lock" ]; then
        grep -qx "FIREBIRD_LOCK $lock" "$dir/report" || { echo "lock folder is not $lock" >&2; return 1; }
        [ -e "$root$lock/fb_init" ] || { echo "the engine kept no lock files in $lock" >&2; return 1; }
    fi
    ! grep -q 'XDG_RUNTIME_DIR' "$dir/stderr" || { echo "Qt complained about the runtime folder" >&2; return 1; }
}

for u in "${users[@]}"; do in_root useradd -m -s /bin/bash "$u"; done
u1=${users[0]} u2=${users[1]}
install -d -m 0700 -o "$(uid_of "$u1")" -g "$(uid_of "$u1")" "$root/run/user/$(uid_of "$u1")"
install -d -m 0700 "$root/run/user/0"
# The engine's shared lock folder as the Firebird server's package leaves it: closed to ordinary users.
install -d -m 0770 "$root/tmp/firebird"
start_display 11
start_display 12

# 5. Both users on the installed sample at the same time: the first from the menu entry in a desktop
# session, the second by the command after su; then the first again, on the second display.
menu_exec=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/zelquimo.desktop")
a=$(session amostra "$u1" 11 desktop "$menu_exec" janela)
wait_for ready "$a" || true
b=$(session amostra "$u2" 12 su zelquimo janela)
wait_for ready "$b" || true
expect "$u1 sees the sample (menu entry, desktop session)" check_window "$a" "$sample" "/run/user/$(uid_of "$u1")/zelquimo"
expect "$u2 sees the sample (command after su: lock folder in the user's cache folder)" \
    check_window "$b" "$sample" "/home/$u2/.cache/zelquimo"
expect "screenshot of $u1's sample" screenshot 11 "tela-$u1-amostra"
expect "screenshot of $u2's sample" screenshot 12 "tela-$u2-amostra"
c=$(session segunda-tela "$u1" 12 desktop zelquimo janela)
wait_for ready "$c" || true
expect "$u1 on a second display gets a copy of its own" check_window "$c" "$sample" "/run/user/$(uid_of "$u1")/zelquimo"
for s in "$a" "$b" "$c"; do
    expect "SIGTERM ends the program with exit 0 ($s)" test "$(end_session "$s")" = 0
done

# 6. Each user imports a generated list into a folder of their own, without root, and opens it.
lista=$root/tmp/lista.csv
{
    echo 'SUBSTÂNCIA;CNPJ;LABORATÓRIO;EAN 1;PRODUTO;APRESENTAÇÃO;CLASSE TERAPÊUTICA;TIPO DE PRODUTO (STATUS DO PRODUTO)'
    for ((i = 0; i < 600; i++)); do
        p=$((i / 3)) l=$((i / 3 % 23))
        printf 'SUBSTANCIA %02d;%014d;LABORATORIO %02d LTDA;789%010d;PRODUTO %03d;%d MG COM CT BL AL X %d;N2B - ANALGÉSICOS NÃO NARCÓTICOS;%s\n' \
            $((p % 37)) $((11222333000100 + l)) "$l" "$i" "$p" $((i % 3 * 250 + 250)) $((i % 3 * 10 + 10)) \
            "$( ((p % 5 == 0)) && echo Referência || echo Genérico)"
    done
} >"$lista"
chmod 644 "$lista"
imported="200|PRODUTO 000"
for u in "${users[@]}"; do
    dir=$root$(home_of "$u")/relatorio/importa
    mkdir -p "$dir"
    rc=0
    in_root runuser -u "$u" -- env -i HOME="$(home_of "$u")" PATH=/usr/bin:/bin LANG=C.UTF-8 \
        zelquimo-importa /tmp/lista.csv >"$dir.out" 2>"$dir.err" || rc=$?
    expect "$u imports the list (exit $rc)" test "$rc" = 0
    expect "$u's import says it wrote 200 products" grep -qx 'Produtos: 200' "$dir.out"
    expect "$u's database is in the user's data folder, 444" \
        test "$(stat -c %a "$root/home/$u/.local/share/zelquimo/mxskin99.skn" 2>/dev/null)" = 444
    expect "$u's Zelquimo.INI points at it" \
        grep -q "^Caminho=/home/$u/.local/share/zelquimo" "$root/home/$u/.config/zelquimo/Zelquimo.INI"
    expect "$u's import names itself in its messages" bash -c "! grep -q '^Zelquimo:' '$dir.err' '$dir.out'"
    cat "$dir.out" "$dir.err"
done
a=$(session importado "$u1" 11 desktop zelquimo janela)
b=$(session importado "$u2" 12 su zelquimo janela)
wait_for ready "$a" || true
wait_for ready "$b" || true
expect "$u1 sees the imported list" check_window "$a" "$imported" "/run/user/$(uid_of "$u1")/zelquimo"
expect "$u2 sees the imported list" check_window "$b" "$imported" "/home/$u2/.cache/zelquimo"
expect "screenshot of $u1's imported list" screenshot 11 "tela-$u1-importado"
for s in "$a" "$b"; do
    expect "SIGTERM ends the program with exit 0 ($s)" test "$(end_session "$s")" = 0
done

# 7. Root replaces the system-wide data; it stays writable by nobody, in read-only mode, and two users
# (their own settings set aside) open it at the same time.
rc=0
in_root env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME=/root zelquimo-importa --sistema /tmp/lista.csv \
    >"$out/sistema.out" 2>&1 || rc=$?
expect "root's import --sistema (exit $rc)" test "$rc" = 0
expect "the system-wide database stays 444" test "$(stat -c '%a %U' "$db")" = "444 root"
expect "the system-wide database stays in read-only mode" bash -c "fbstat -h '$db' | grep -q 'Attributes.*read only'"
for u in "${users[@]}"; do mv "$root/home/$u/.config/zelquimo" "$root/home/$u/.config/zelquimo.proprio"; done
a=$(session sistema "$u1" 11 desktop zelquimo janela)
wait_for ready "$a" || true
b=$(session sistema "$u2" 12 su zelquimo janela)
wait_for ready "$b" || true
expect "$u1 sees the new system-wide data" check_window "$a" "$imported" "/run/user/$(uid_of "$u1")/zelquimo"
expect "$u2 sees the new system-wide data beside $u1" check_window "$b" "$imported" "/home/$u2/.cache/zelquimo"
for s in "$a" "$b"; do end_session "$s" >/dev/null; done

# 8. A SIGTERM while the start-up error box is up (a data folder that does not exist) ends the program by
# itself, with the status of a start that failed (1), not by the signal.
mkdir -p "$root/tmp/sem-dados/zelquimo"
printf '[Skins]\r\nCaminho=/tmp/nao-existe\r\n' >"$root/tmp/sem-dados/zelquimo/Zelquimo.INI"
chmod -R a+rX "$root/tmp/sem-dados"
e=$(session erro "$u1" 11 desktop zelquimo erro XDG_CONFIG_HOME=/tmp/sem-dados)
wait_for ready "$e" || true
expect "the start-up error box shows" test -s "$e/window"
expect "screenshot of the start-up error box" screenshot 11 "tela-$u1-erro"
ended=$(end_session "$e")
expect "SIGTERM while the start-up error box is up ends the program with exit 1 (got: $ended)" test "$ended" = 1

# 9. Purged: nothing of the package left, the base system's folders all there.
# shellcheck disable=SC2046 # one pid a word
kill $(root_processes) 2>/dev/null || true
apt_root purge -y zelquimo >"$out/apt-purge.log" 2>&1 || { tail "$out/apt-purge.log"; fail "apt-get purge"; }
left=()
while read -r path; do
    path=${path#.}
    [[ $path == */ ]] && continue
    if [ -e "$root$path" ] || [ -L "$root$path" ]; then left+=("$path"); fi
done < <(awk '{ print $6 }' "$out/contents.txt")
for folder in /opt/zelquimo /etc/opt/zelquimo /usr/share/doc/zelquimo; do
    [ ! -e "$root$folder" ] || left+=("$folder")
done
expect "nothing of the package is left after the purge (${left[*]:-})" test ${#left[@]} -eq 0
gone=()
while read -r folder; do [ -d "$root$folder" ] || gone+=("$folder"); done <"$out/pastas-antes.txt"
expect "every folder of the base system is still there after the purge (${gone[*]:-})" test ${#gone[@]} -eq 0

# 10. The README's two commands, as an ordinary user with sudo, on the source tree as checked out.
dev=zqdesenv
in_root useradd -m -s /bin/bash "$dev"
apt_root install -y --no-install-recommends sudo >"$out/apt-sudo.log" 2>&1 ||
    { tail "$out/apt-sudo.log"; fail "installing sudo"; }
echo "$dev ALL=(ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/$dev"
chmod 440 "$root/etc/sudoers.d/$dev"
# The root's apt downloads into the cache shared with this machine, which its sandbox user may not write.
echo 'APT::Sandbox::User "root";' >"$root/etc/apt/apt.conf.d/99-test-pacote"
src=/home/$dev/zelquimo
mkdir -p "$root$src"
if git -C "$ROOT" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$ROOT" && git ls-files -z --cached --others --exclude-standard |
        tar --null --ignore-failed-read -T - -cf - 2>/dev/null) | tar -C "$root$src" -xf -
else
    tar -C "$ROOT" --exclude=./build --exclude='./build-*' -cf - . | tar -C "$root$src" -xf -
fi
in_root chown -R "$dev:$dev" "$src"
# The user's build goes through a compiler cache kept between runs (beside the base system's packages), or
# every run would build the whole program from nothing, twice as long as the rest on two cores.
apt_root install -y --no-install-recommends ccache >"$out/apt-ccache.log" 2>&1 ||
    { tail "$out/apt-ccache.log"; fail "installing ccache"; }
mkdir -p "$cache/ccache" "$root/var/cache/zelquimo-ccache"
mount --bind "$cache/ccache" "$root/var/cache/zelquimo-ccache"
chown -R "$(uid_of "$dev"):$(uid_of "$dev")" "$cache/ccache"
as_dev() { # command line, log name: runs it in the source tree as the user would, in a login shell
    in_root runuser -u "$dev" -- env -i HOME="/home/$dev" USER="$dev" LOGNAME="$dev" LANG=C.UTF-8 \
        PATH=/usr/local/bin:/usr/bin:/bin ${ZELQUIMO_JOBS:+ZELQUIMO_JOBS=$ZELQUIMO_JOBS} \
        CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_DIR=/var/cache/zelquimo-ccache CCACHE_BASEDIR="$src" \
        bash -c "cd $src && $1" >"$out/$2.log" 2>&1
}
t0=$SECONDS
rc=0
as_dev "bash tools/run.sh" readme-run || rc=$?
echo "README, tools/run.sh as $dev: exit $rc, $((SECONDS - t0)) s"
expect "tools/run.sh as $dev (exit $rc)" test "$rc" = 0
in_root dpkg-query -W -f='${Package} ${Status}\n' >"$out/pacotes-run.txt"
expect "tools/run.sh installs no Firebird server" bash -c "! grep -q '^firebird3.0-server install ok' '$out/pacotes-run.txt'"
# Its hint without a display, followed as printed: the install line (when it gives one), then the start.
hint_install=$(sed -n 's/^  \(sudo apt-get install .*\)$/\1/p' "$out/readme-run.log")
hint_start=$(sed -n 's/^  \(xvfb-run .*\)$/\1/p' "$out/readme-run.log")
expect "tools/run.sh's hint says how to start the program ($hint_start)" test -n "$hint_start"
if [ -n "$hint_install" ]; then
    rc=0
    as_dev "$hint_install" readme-hint || rc=$?
    expect "the hint's install line works as printed (exit $rc)" test "$rc" = 0
fi
if [ -n "$hint_start" ]; then
    # On its own X server: the report is all there is to look at.
    h=$(session xvfb-run "$dev" 0 none "$hint_start" janela)
    wait_for ready "$h" || true
    expect "the hint's start line shows the sample" grep -qx "grid .* rows ${sample%%|*}" "$h/report"
    touch "$h/stop"
    wait_for ended "$h" || true
fi
t0=$SECONDS
rc=0
as_dev "bash tools/test.sh" readme-test || rc=$?
echo "README, tools/test.sh as $dev: exit $rc, $((SECONDS - t0)) s;" \
    "$(grep -E 'tests passed|tests failed out of' "$out/readme-test.log" | xargs)"
expect "tools/test.sh as $dev, the whole suite twice (exit $rc)" test "$rc" = 0
if [ "$rc" != 0 ]; then
    grep -E '^[0-9]+/[0-9]+ Test .*(Failed|Exception|Timeout)|^The following|^[[:space:]]+[0-9]+ - ' \
        "$out/readme-test.log" | head -n 40 >&2
fi
expect "the server package the tests added does not start at boot" \
    bash -c "! ls '$root'/etc/systemd/system/*.wants/firebird3.0.service '$root'/etc/rc[2-5].d/S*firebird3.0 2>/dev/null |
        grep -q ."

# The package by its one command, as the same user.
t0=$SECONDS
rc=0
as_dev "bash tools/package.sh" readme-package || rc=$?
echo "tools/package.sh as $dev: exit $rc, $((SECONDS - t0)) s"
expect "tools/package.sh as $dev (exit $rc)" test "$rc" = 0
own_deb=$(cd "$root$src/build" && ls zelquimo_*.deb 2>/dev/null | head -n 1)
expect "tools/package.sh's package depends on Qt 6 Widgets" \
    bash -c "dpkg-deb -f '$root$src/build/$own_deb' Depends | grep -q libqt6widgets6"

# 11. A server machine: that package with the Firebird server, installed as the documents say; the list
# imported and served, and two users of this root, as two workstations, use it on loopback with the lines the
# command printed.
rc=0
as_dev "sudo apt install -y ./build/$own_deb firebird3.0-server" apt-servidor || rc=$?
[ "$rc" = 0 ] || { tail -n 30 "$out/apt-servidor.log"; fail "installing the package and the Firebird server"; }
# An address and port of this run's own, away from any server of this machine.
address=127.$((1 + ($$ >> 16 & 255))).$(($$ >> 8 & 255)).$(($$ & 255))
port=$((3100 + $$ % 800))
rc=0
in_root env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    zelquimo-servidor preparar --endereco "$address" --porta "$port" /tmp/lista.csv >"$out/servidor.out" 2>&1 || rc=$?
cat "$out/servidor.out"
expect "zelquimo-servidor preparar (exit $rc)" test "$rc" = 0
mode=$(in_root stat -c '%a %U' /var/lib/firebird/3.0/data/mxskin99.skn 2>/dev/null || true)
expect "the served database is the server's own, readable by it only ($mode)" test "$mode" = "440 firebird"
caminho=$(sed -n 's/^  Caminho=//p' "$out/servidor.out")
senha=$(sed -n 's/^  Senha=//p' "$out/servidor.out")
expect "the command prints the workstation's data folder ($caminho)" \
    test "$caminho" = "$address/$port:/var/lib/firebird/3.0/data"
expect "the command prints the new login's password" test -n "$senha"
expect "the password is kept nowhere on the server" \
    bash -c "! grep -rqsF -- '$senha' '$root/etc' '$root/var/lib' '$root/var/log' '$root/opt' '$root/root'"
# The two ways the documents give: the system's two INI files (every user of the workstation, here the
# first), and a user's own (the second).
for u in "${users[@]}"; do rm -rf "$root/home/$u/.config/zelquimo"; done
etc=$root/etc/opt/zelquimo
sed -i "s|^Caminho=.*|Caminho=$caminho\r|" "$etc/Zelquimo.INI"
printf '[Conexao]\r\nUsuario=ZELQUIMO\r\nSenha=%s\r\n' "$senha" >"$etc/ZelquimoLogin.INI"
cfg=$root/home/$u2/.config/zelquimo
mkdir -p "$cfg"
printf '[Skins]\r\nCaminho=%s\r\n' "$caminho" >"$cfg/Zelquimo.INI"
(umask 077 && printf '[Conexao]\r\nUsuario=ZELQUIMO\r\nSenha=%s\r\n' "$senha" >"$cfg/ZelquimoLogin.INI")
in_root chown -R "$u2:$u2" "/home/$u2/.config/zelquimo"
# The displays again: everything of the root was ended before the purge.
rm -f "$root"/tmp/.X11-unix/X1[12] "$root"/tmp/.X1[12]-lock
start_display 11
start_display 12
a=$(session servidor "$u1" 11 desktop zelquimo janela)
b=$(session servidor "$u2" 12 su zelquimo janela)
wait_for ready "$a" || true
wait_for ready "$b" || true
expect "$u1 sees the served list (the system's INI files)" check_window "$a" "$imported" ""
expect "$u1 is told that the system's login file is readable by others" \
    grep -q 'O arquivo de login "/opt/zelquimo/ZelquimoLogin.INI" pode ser lido por outros' "$a/stderr"
expect "$u2 sees the served list beside $u1 (files of the user's own)" check_window "$b" "$imported" ""
expect "screenshot of $u2 on the server" screenshot 12 "tela-$u2-servidor"
for s in "$a" "$b"; do
    expect "SIGTERM ends the program with exit 0 ($s)" test "$(end_session "$s")" = 0
done
# What the login may do: read every table, run the procedures, nothing else.
ask() { # SQL, as the login
    printf 'SET HEADING OFF;\n%s;\n' "$1" |
        in_root env ISC_USER=ZELQUIMO ISC_PASSWORD="$senha" isql-fb -q "$caminho/mxskin99.skn" | tr -d ' \n'
}
expect "the login may only read and run procedures" \
    test "$(ask "SELECT CAST(LIST(DISTINCT TRIM(RDB\$PRIVILEGE)) AS VARCHAR(20)) FROM RDB\$USER_PRIVILEGES
                 WHERE RDB\$USER = 'ZELQUIMO'")" = "S,X"
expect "the login may read every table" \
    test "$(ask "SELECT COUNT(*) FROM RDB\$RELATIONS r WHERE COALESCE(r.RDB\$SYSTEM_FLAG, 0) = 0
    AND NOT EXISTS (SELECT 1 FROM RDB\$USER_PRIVILEGES p WHERE p.RDB\$USER = 'ZELQUIMO' AND p.RDB\$PRIVILEGE = 'S'
    AND p.RDB\$RELATION_NAME = r.RDB\$RELATION_NAME)")" = 0

# The root (800 MB) goes once everything passed; the screenshots and reports stay.
if [ ${#failures[@]} -eq 0 ]; then remove_root; else unmount_root; fi
echo "fresh-root package test: $((SECONDS - started)) s in all; screenshots and reports in $out"
if [ ${#failures[@]} -gt 0 ]; then
    printf 'FALHOU: %s\n' "${failures[@]}" >&2
    exit 1
fi
echo "OK: built, installed in a fresh Debian 12 root, used by two users, imported into, purged without leftovers"
