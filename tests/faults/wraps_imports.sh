#!/bin/sh
# The fault library and the programs' imports agree: every entry point it
# wraps is one that a program imports (a wrapper that nothing calls fails
# no operation of any run), and every call for a data file that a program
# imports, under the name it has on this target (open64 on a 32-bit one),
# is wrapped (a call that goes past the library is never failed).
# NM names the target's nm (default nm).
# Usage: wraps_imports.sh LIBRARY PROGRAM...
set -u
nm=${NM:-nm}
if ! command -v "$nm" >/dev/null 2>&1; then
    echo "$nm is missing (Debian package binutils): test skipped"
    exit 77
fi
library=$1
shift
wrapped=$("$nm" -D --defined-only "$library" | awk '$2 == "T" { print $3 }') || exit 1
[ -n "$wrapped" ] || { echo "$library: no entry point found"; exit 1; }
imported=$(for program in "$@"; do "$nm" -D --undefined-only "$program"; done |
    awk '{ sub(/@.*/, "", $2); print $2 }')
status=0
for name in $wrapped; do
    if ! printf '%s\n' "$imported" | grep -qx "$name"; then
        echo "$name: wrapped by $library but imported by none of $*"
        status=1
    fi
done
# The names of the operations the library counts, on every target.
dataCalls="open open64 openat openat64 creat creat64 read pread pread64 readv write pwrite pwrite64 writev
    lseek lseek64 llseek ftruncate ftruncate64 fsync fdatasync flock close rename renameat renameat2
    link linkat unlink unlinkat fchown fchmod fsetxattr fgetxattr fremovexattr fchownat fchmodat setxattr"
for name in $dataCalls; do
    if printf '%s\n' "$imported" | grep -qx "$name" && ! printf '%s\n' "$wrapped" | grep -qx "$name"; then
        echo "$name: imported by one of $* but not wrapped by $library"
        status=1
    fi
done
exit $status
