#!/bin/sh
# Installs the Debian packages that `make check` (check), `make package`
# (package) or `make bench` (bench) needs when they are missing. As root it installs them with
# apt-get; otherwise, or when apt-get cannot get them (no network), it names
# what is missing. The tests that need a missing tool skip themselves with a
# message; a package build without its tools stops.
# Usage: install-tools.sh check|package|bench
case ${1:-check} in
    check)   pkgs="cmake g++ make libgtest-dev faketime libfaketime tmux groff-base man-db" ;;
    package) pkgs="cmake g++ make debhelper dpkg-dev libgtest-dev" ;;
    bench)   pkgs="cmake g++ make libfaketime strace valgrind" ;;
    *)       echo "usage: $0 check|package|bench" >&2; exit 2 ;;
esac
missingFrom() {
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || printf ' %s' "$p"
    done
}
missing=$(missingFrom $pkgs)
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
if [ "$1" = package ]; then
    echo "make package needs them." >&2
    exit 1
fi
echo "the tests that need them are skipped."
