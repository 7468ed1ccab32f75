#!/usr/bin/env bash
# Installs what the build and the package need, builds the program and makes its Debian package,
# build/zelquimo_<version>_<arch>.deb, with its library dependencies computed by dpkg-shlibdeps (dpkg-dev) and
# file. Install it with: sudo apt install ./build/zelquimo_*.deb
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
PACKAGES+=(dpkg-dev file)
install_packages
build -DBUILD_TESTING=OFF
rm -f "$BUILD"/zelquimo_*.deb
(cd "$BUILD" && cpack -G DEB)
deb=$(ls "$BUILD"/zelquimo_*.deb)
echo "Package: $deb"
echo "Install it with: sudo apt install $deb"
