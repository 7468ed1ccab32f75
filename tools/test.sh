#!/usr/bin/env bash
# Installs what the build and the tests need, builds, and runs the whole test suite headless: the window
# tests each on a private X server (Xvfb) with a window manager (openbox), the others without a display;
# then once more with every test database in the engine's read-only mode, as the sample ships.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
PACKAGES+=("${TEST_PACKAGES[@]}")
install_packages
build -DBUILD_TESTING=ON
cd "$BUILD"
ctest --output-on-failure --schedule-random -j"$JOBS"
ZELQUIMO_TEST_READ_ONLY=1 ctest --output-on-failure --schedule-random -j"$JOBS"
