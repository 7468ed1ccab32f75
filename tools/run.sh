#!/usr/bin/env bash
# Installs what the program needs, builds it, creates the sample database and starts the program on it
# with the embedded engine.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
build -DBUILD_TESTING=OFF
make_sample
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "No display. To run the program under a virtual X server:"
    if ! command -v xvfb-run >/dev/null || ! command -v xauth >/dev/null; then
        echo "  sudo apt-get install -y --no-install-recommends xvfb xauth"
    fi
    echo "  xvfb-run -a -s '-screen 0 1280x800x24' $BUILD/app/Zelquimo"
    exit 0
fi
exec "$BUILD/app/Zelquimo"
