#!/usr/bin/env bash
# Installs what the build and the tests need, builds, and runs the whole test suite headless.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
build -DBUILD_TESTING=ON
cd "$BUILD"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
