#!/bin/sh
# Installs the Debian packages that `make check` (check), `make package`
# (package), `make check-buildd` (buildd), `make bench` (bench), `make windows` (windows), `make
# check-windows` (wine), a check of another target or tool chain (i386,
# s390x, arm64, armhf, libcxx) or the whole CI run of .ci/run (ci) needs when they are missing. As root it installs them with apt-get; otherwise, or when
# apt-get cannot get them (no network), it names what is missing. The
# tests that need a missing tool skip themselves with a message; a package
# build without its tools stops.
#
# `report BUILD`, after the tests of the tree BUILD ran, tells in the closing
# lines of make check what the run left out: the tests not built for want of
# GoogleTest, the tools whose tests were skipped, and the command that
# installs them. It then fails unless PARTIAL=1 is set.
# Usage: install-tools.sh check|package|buildd|bench|windows|wine|report BUILD|i386|s390x|arm64|armhf|libcxx|ci
check="cmake g++ make libgtest-dev faketime libfaketime tmux groff-base man-db fusefat dosfstools zsh fish mksh busybox python3"
# The packages of one set.
packagesOf() {
case $1 in
    check|report) pkgs=$check ;;
    # The package's Build-Depends: its build runs every test.
    package) pkgs="$check debhelper dpkg-dev" ;;
    # The chroot, the source package made outside it, and the namespaces
    # and user change of the builds in it.
    buildd)  pkgs="debootstrap dpkg-dev util-linux" ;;
    # The package's build flags come from dpkg-dev; the plot is gnuplot's.
    bench)   pkgs="cmake g++ make dpkg-dev libfaketime strace valgrind gnuplot-nox" ;;
    # The Windows cross compiler, and what makes the zip: the manual pages
    # as text, the archive.
    windows) pkgs="cmake make g++-mingw-w64-x86-64 groff-base zip" ;;
    # make check-windows: the tests of the Windows programs under wine
    # (64-bit wine alone: the programs are 64-bit), with tmux for the console,
    # and unzip for a look into the zip.
    wine)    pkgs="$check g++-mingw-w64-x86-64 wine wine64 unzip" ;;
    # The cross compiler, and the 32-bit C and C++ libraries of the amd64
    # host to run its programs with.
    i386)    pkgs="$check googletest g++-i686-linux-gnu libc6-i386 lib32stdc++6" ;;
    s390x)   pkgs="$check googletest g++-s390x-linux-gnu qemu-user" ;;
    arm64)   pkgs="$check googletest g++-aarch64-linux-gnu qemu-user" ;;
    armhf)   pkgs="$check googletest g++-arm-linux-gnueabihf qemu-user" ;;
    libcxx)  pkgs="$check googletest clang libc++-dev libc++abi-dev" ;;
    # Every set above but bench's, with what CI adds: the fuzz targets'
    # libFuzzer, a second language, the package's checks.
    ci)      pkgs="$(for name in package buildd windows wine i386 s390x arm64 armhf libcxx; do packagesOf $name; done)
                   libclang-rt-dev locales lintian devscripts autopkgtest blhc" ;;
    *)       return 1 ;;
esac
printf '%s\n' $pkgs
}
packagesOf "${1:-check}" >/dev/null ||
    { echo "usage: $0 check|package|buildd|bench|windows|wine|report BUILD|i386|s390x|arm64|armhf|libcxx|ci" >&2; exit 2; }
pkgs=$(packagesOf "${1:-check}" | sort -u)
missingFrom() {
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || printf ' %s' "$p"
    done
}
missing=$(missingFrom $pkgs)

if [ "$1" = report ]; then
    notBuilt=$2/tests-not-built
    [ -z "$missing" ] && [ ! -f "$notBuilt" ] && exit 0
    echo
    echo "*** This was a partial run of the tests."
    if [ -f "$notBuilt" ]; then
        read -r programs tests <"$notBuilt"
        echo "*** Not built: $programs GoogleTest programs with at least $tests tests (GoogleTest is missing)."
    fi
    [ -n "$missing" ] && echo "*** Missing:$missing; the tests that need them were skipped or not built."
    sudo=$([ "$(id -u)" = 0 ] || echo "sudo ")
    if [ -n "$missing" ]; then
        echo "*** Install what they need with: ${sudo}apt-get install$missing"
    else
        # Installed, but not for this tree (a compiler for another architecture).
        echo "*** Install GoogleTest for this tree's compiler (libgtest-dev of its architecture)"
    fi
    echo "*** and run make check again (PARTIAL=1 accepts a partial run)."
    [ "${PARTIAL:-}" = 1 ] && exit 0
    exit 1
fi

[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get -o Acquire::Retries=0 update -qq >/dev/null 2>&1 ||
        echo "apt-get update failed (no network?); trying the packages apt-get knows"
    # Else one at a time, so that a package it cannot get keeps no other out.
    apt-get install -y -qq $missing >/dev/null 2>&1 ||
        for p in $missing; do apt-get install -y -qq "$p" >/dev/null 2>&1; done
    missing=$(missingFrom $missing)
    [ -z "$missing" ] && exit 0
    echo "could not install:$missing"
else
    echo "missing:$missing (install them with apt-get as root)"
fi
case ${1:-check} in
    check)   ;;
    package|buildd|bench|windows) echo "make $1 needs them." >&2; exit 1 ;;
    ci)      echo ".ci/run needs them." >&2; exit 1 ;;
    wine)    echo "make check-windows needs them." >&2; exit 1 ;;
    *)       echo "make check-$1 needs them." >&2; exit 1 ;;
esac
echo "the tests that need them are skipped."
