#!/bin/sh
# On a 32-bit glibc target the tree's code calls the C library's functions
# of a 64-bit time_t and file offset only: no object file built in BUILD
# calls a function that has a 64-bit counterpart in LIBC (ppoll beside
# __ppoll64, stat beside __stat64_time64, open beside open64, time beside
# __time64). A header that misses the redirection (glibc 2.36's fortified
# ppoll) or a file built without the flags shows here on every 32-bit
# target, also where the programs run under an emulator and the terminal
# tests skip. The system's own static libraries are not the tree's: they
# are not looked at (libstdc++'s random_device opens with open).
# READELF names the tool (default readelf). Skips (77) without it.
# Usage: time64_calls.sh BUILD LIBC
set -u
build=$1 libc=$2
readelf=${READELF:-readelf}
command -v "$readelf" >/dev/null 2>&1 || { echo "$readelf is missing (Debian package binutils): test skipped"; exit 77; }
exported=$("$readelf" --dyn-syms -W "$libc" | awk '$7 != "UND" && $8 != "" { sub(/@.*/, "", $8); print $8 }' | sort -u)
[ -n "$exported" ] || { echo "$libc exports nothing"; exit 1; }
objects=$(find "$build" -name '*.o')
[ -n "$objects" ] || { echo "no object files in $build"; exit 1; }
# Each object's undefined names, as "OBJECT NAME" lines, against the
# library's names: __ppoll_chk is ppoll's checked call, localtime_r has
# __localtime64_r.
for object in $objects; do
    "$readelf" --syms -W "$object" | awk -v object="${object#"$build"/}" '$7 == "UND" && $8 != "" { print object, $8 }'
done | awk -v list="$exported" '
    BEGIN { n = split(list, names, "\n"); for (i = 1; i <= n; ++i) exported[names[i]] = 1 }
    {
        base = $2
        sub(/^__/, "", base)
        sub(/_chk$/, "", base)
        bare = base
        sub(/_r$/, "", bare)
        split("__" base "64 __" base "_time64 __" base "64_time64 " base "64 __" bare "64_r", wider, " ")
        for (i = 1; i <= 5; ++i)
            if (wider[i] != $2 && wider[i] in exported) {
                print $1 ": calls " $2 ", not " wider[i]
                failed = 1
                break
            }
    }
    END { exit failed }'
