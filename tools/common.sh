# Shared by the set-up scripts: packages, build, sample data folder. Source it; do not run it.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${ZELQUIMO_BUILD_DIR:-$ROOT/build}
# Parallel jobs of the build and the tests: every core, unless told (a machine shared with others).
JOBS=${ZELQUIMO_JOBS:-$(nproc)}
# What building and running the program and its importer needs (tools/run.sh installs only these): the
# embedded engine (firebird3.0-server-core holds its plugin, libEngine12.so), not the server and its daemon.
PACKAGES=(cmake make g++ qt6-base-dev firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils
          fonts-dejavu-core fonts-wine fonts-liberation2 qt6-translations-l10n
          # zelquimo-importa's readers
          pkg-config libzip-dev libzip4 libfreexl-dev libfreexl1)
# The server program that the server tests start themselves on loopback. Its package also brings a service,
# which install_packages leaves disabled and stopped.
SERVER_PACKAGES=(firebird3.0-server)
SERVER_SERVICE=firebird3.0
# The X server with its window manager that the window tests, the screenshots and the benchmark run under.
X_PACKAGES=(xvfb xauth openbox xdotool x11-utils)
# What the tests and the benchmarks add: X and the headers of its protocol library (the benchmark waits for the
# X server through it), the writers of the importer's test lists (python3-xlwt writes .xls), GNU time, which
# reads the importer's peak memory, a screen reader's session and accessibility buses (dbus, at-spi2-core), and
# the Firebird server.
# Their scripts add these to PACKAGES.
TEST_PACKAGES=("${X_PACKAGES[@]}" "${SERVER_PACKAGES[@]}" libxcb1-dev libxlsxwriter-dev libxlsxwriter4 python3-xlwt time
               dbus at-spi2-core)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root apt-get update -q
        # The tests run the server program themselves on loopback: the package's service must not start.
        local policy=/usr/sbin/policy-rc.d made=0
        if [ ! -e "$policy" ]; then
            printf '#!/bin/sh\nexit 101\n' | as_root tee "$policy" > /dev/null
            as_root chmod 755 "$policy"
            made=1
        fi
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
        if [ "$made" = 1 ]; then as_root rm -f "$policy"; fi
        local p
        for p in "${missing[@]}"; do
            if [[ " ${SERVER_PACKAGES[*]} " == *" $p "* ]]; then server_service_off; fi
        done
    fi
}

# The server package enables its service for every boot, even where policy-rc.d kept it from starting: the
# tests need the program, not a network service on the machine.
server_service_off() {
    if [ -d /run/systemd/system ]; then
        as_root systemctl disable --now "$SERVER_SERVICE.service"
        return
    fi
    # No systemd running (a chroot, a container): undo the links the package made for the next boot, with
    # systemctl where it is installed (it works on the files alone), else as the package's scripts do.
    if command -v systemctl >/dev/null; then
        as_root systemctl disable "$SERVER_SERVICE.service" 2>/dev/null
    elif command -v deb-systemd-helper >/dev/null; then
        as_root env DPKG_MAINTSCRIPT_PACKAGE="${SERVER_PACKAGES[0]}" deb-systemd-helper disable "$SERVER_SERVICE.service"
    fi
    if [ -x "/etc/init.d/$SERVER_SERVICE" ]; then as_root update-rc.d "$SERVER_SERVICE" disable >/dev/null 2>&1; fi
}

build() {
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$BUILD" -j"$JOBS"
}

# Builds just the named targets, with the tests' and benchmarks' targets configured.
build_targets() {
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
    cmake --build "$BUILD" -j"$JOBS" --target "$@"
}

# The program that builds a sample data folder: zelquimo-amostra FOLDER [--products N].
AMOSTRA=$BUILD/data/sample/zelquimo-amostra

# The sample data folder, the configuration and the login beside the executable.
make_sample() {
    local exe_dir=$BUILD/app data=$BUILD/dados
    "$AMOSTRA" "$data"
    printf '[Skins]\r\nCaminho=%s\r\n' "$data" > "$exe_dir/Zelquimo.INI"
    # The login never lives in the program; keep it readable by its owner only.
    (umask 077 && printf '[Conexao]\r\nUsuario=SYSDBA\r\nSenha=%s\r\n' "${ZELQUIMO_DB_PASSWORD:-masterkey}" \
        > "$exe_dir/ZelquimoLogin.INI")
    chmod 600 "$exe_dir/ZelquimoLogin.INI"
}
