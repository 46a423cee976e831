#!/bin/sh
# Installs the build into a scratch DESTDIR under the prefix /usr and checks
# that every built program runs from there, that the README and the example
# station are in the documentation folder, that man finds every page, and
# that the uninstall then removes every file the install put in place.
# The build's own record of its last install is kept as it was.
# EMULATOR... runs the target's programs (a cross build).
# Usage: install_layout.sh BUILD_DIR SOURCE_DIR [EMULATOR...]
set -u
build=$1 source=$2
shift 2
root=$(mktemp -d) || exit 1
manifest=$build/install_manifest.txt
[ -f "$manifest" ] && cp -p "$manifest" "$root.manifest"
restore() {
    rm -rf "$root"
    if [ -f "$root.manifest" ]; then mv "$root.manifest" "$manifest"; else rm -f "$manifest"; fi
}
trap restore EXIT
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null || exit 1
status=0
for program in callord weedout dedupe opdump; do
    [ -x "$build/bin/$program" ] || continue
    if ! "$@" "$root/usr/bin/$program" --version >/dev/null; then
        echo "$program: not installed in /usr/bin, or does not run"
        status=1
    fi
done
doc=$root/usr/share/doc/opernam
cmp -s "$source/README.md" "$doc/README.md" || { echo "README.md is not in $doc"; status=1; }
diff -r "$source/examples/station" "$doc/examples/station" || status=1

if command -v man >/dev/null 2>&1; then
    for page in "1 callord" "1 weedout" "1 dedupe" "1 opdump" "5 opernam" "7 opernam-errors"; do
        set -- $page
        expected="$root/usr/share/man/man$1/$2.$1"
        found=$(MANPATH="$root/usr/share/man" man -w "$1" "$2" 2>/dev/null)
        if [ "$found" != "$expected" ]; then
            echo "man -w $1 $2: '$found', expected '$expected'"
            status=1
        fi
    done
else
    echo "man is missing (Debian package man-db): page look-up skipped"
    skipped=yes
fi

DESTDIR=$root cmake -DMANIFEST="$manifest" -P "$source/cmake/uninstall.cmake" >/dev/null || status=1
left=$(cd "$root" && find . -type f -o -type l -o -type d -name opernam)
if [ -n "$left" ]; then
    echo "left after the uninstall:"
    echo "$left"
    status=1
fi
[ $status = 0 ] && [ "${skipped:-}" = yes ] && exit 77
exit $status
