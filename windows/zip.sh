#!/bin/sh
# Packs the Windows programs of the tree BUILD into
# BUILD/opernam-windows-VERSION.zip, under one folder of that name: the four
# programs, the README, the licence, the manual pages as plain text (man\)
# and the example station (examples\station\).
#
# The same tree gives the same bytes: names in order, every file dated
# SOURCE_DATE_EPOCH (else the last commit, else CMakeLists.txt) in UTC, no
# extra attributes, owners or folder entries.
# Usage: windows/zip.sh BUILD
set -eu
source=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)

version=$(sed -n 's/^project(opernam VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
name=opernam-windows-$version
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$source" log -1 --format=%ct 2>/dev/null) ||
        SOURCE_DATE_EPOCH=$(stat -c %Y "$source/CMakeLists.txt")
fi

work=$build/zip
rm -rf "$work"
mkdir -p "$work/$name/man" "$work/$name/examples/station"
# The programs without their symbol tables, the header's time taken from
# SOURCE_DATE_EPOCH.
export SOURCE_DATE_EPOCH
for program in callord weedout dedupe opdump; do
    x86_64-w64-mingw32-strip -o "$work/$name/$program.exe" "$build/bin/$program.exe"
done
cp "$source/README.md" "$work/$name/README.md"
cp "$source/LICENSE" "$work/$name/LICENSE.txt"
cp "$source"/examples/station/* "$work/$name/examples/station/"
# The pages as plain text, as man shows them, without overstruck bold or
# underlining, at 80 columns.
for page in "$source"/man/*.[1-9]; do
    base=$(basename "$page")
    LC_ALL=C groff -man -Tascii -P-cbou -rLL=78n -rcR=1 "$page" >"$work/$name/man/${base%.*}.txt"
done

cd "$work"
find "$name" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
rm -f "$build/$name.zip"
find "$name" -type f | LC_ALL=C sort | TZ=UTC zip -q -X -D "$build/$name.zip" -@
echo "$build/$name.zip"
