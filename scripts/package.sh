#!/usr/bin/env bash
# Makes the Debian package quillary_<version>_<arch>.deb in build/package:
# installs what building it needs (only what is missing), then a release
# build with Debian's hardening flags, then cpack. Install it with
#   sudo apt install ./build/package/quillary_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

# To build, and for cpack: dpkg-shlibdeps (dpkg-dev) and file, which finds
# the binaries to compute Depends from. The fonts are the package's Depends,
# not needed to build it.
packages=(build-essential dpkg-dev file cmake qt6-base-dev libqpdf-dev libjpeg62-turbo-dev zlib1g-dev libgl-dev)
scripts/install-missing.sh "${packages[@]}"

# Debian's compiler and linker flags (fortified functions, stack protector,
# read-only relocations bound at start), without debugging information: the
# package's binaries are stripped.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
cxxflags=${cxxflags//-g /}
ldflags=$(dpkg-buildflags --get LDFLAGS)
if [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ] && command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi

build=build/package
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLARY_TESTS=OFF -DQUILLARY_BENCH=OFF -DQUILLARY_FUZZ=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/quillary_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/quillary_*.deb)
echo "Made $deb"
