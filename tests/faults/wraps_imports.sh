#!/bin/sh
# Every entry point the fault library wraps is one that a program imports:
# a wrapper that nothing calls fails no operation of any run.
# Usage: wraps_imports.sh LIBRARY PROGRAM...
set -u
if ! command -v nm >/dev/null 2>&1; then
    echo "nm is missing (Debian package binutils): test skipped"
    exit 77
fi
library=$1
shift
wrapped=$(nm -D --defined-only "$library" | awk '$2 == "T" { print $3 }') || exit 1
[ -n "$wrapped" ] || { echo "$library: no entry point found"; exit 1; }
imported=$(for program in "$@"; do nm -D --undefined-only "$program"; done |
    awk '{ sub(/@.*/, "", $2); print $2 }')
status=0
for name in $wrapped; do
    if ! printf '%s\n' "$imported" | grep -qx "$name"; then
        echo "$name: wrapped by $library but imported by none of $*"
        status=1
    fi
done
exit $status
