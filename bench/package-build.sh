#!/bin/sh
# package-build.sh TREE JOBS: builds callord into TREE/bin/ as the Debian
# package builds it: the platform's build flags with the hardening of
# debian/rules, no build type of CMake's own (-O2 from the flags), the C++
# library linked as a shared one.
set -e
tree=$1
if [ ! -f "$tree/CMakeCache.txt" ]; then
    eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
    # As debhelper does for CMake, which reads no CPPFLAGS.
    CFLAGS="$CFLAGS $CPPFLAGS" CXXFLAGS="$CXXFLAGS $CPPFLAGS" LDFLAGS="$LDFLAGS" \
        cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=None -DCALLORD_STATIC_CXX=OFF -DBUILD_TESTING=OFF >/dev/null
fi
MAKEFLAGS=--no-print-directory cmake --build "$tree" -j "${2:-2}" --target callord
