#!/usr/bin/env bash
# Installs what the build and the tests need, builds, and runs the whole test suite headless: the window
# tests each on a private X server (Xvfb) with a window manager (openbox), the others without a display.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
build -DBUILD_TESTING=ON
cd "$BUILD"
ctest --output-on-failure -j"$(nproc)"
