#!/bin/sh
# Installs the build into a scratch DESTDIR under the prefix /usr and checks
# that every built program runs from there and that man finds every page.
# Usage: install_layout.sh BUILD_DIR
set -u
build=$1
root=$(mktemp -d) || exit 1
trap 'rm -rf "$root"' EXIT
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null || exit 1
status=0
for program in callord weedout dedupe opdump; do
    [ -x "$build/bin/$program" ] || continue
    if ! "$root/usr/bin/$program" --version >/dev/null; then
        echo "$program: not installed in /usr/bin, or does not run"
        status=1
    fi
done
if ! command -v man >/dev/null 2>&1; then
    echo "man is missing (Debian package man-db): page look-up skipped"
    [ $status = 0 ] && exit 77
    exit $status
fi
for page in "1 callord" "1 weedout" "1 dedupe" "1 opdump" "5 opernam"; do
    set -- $page
    expected="$root/usr/share/man/man$1/$2.$1"
    found=$(MANPATH="$root/usr/share/man" man -w "$1" "$2" 2>&1)
    if [ "$found" != "$expected" ]; then
        echo "man -w $1 $2: '$found', expected '$expected'"
        status=1
    fi
done
exit $status
