#!/bin/sh
# Packs the Windows programs of the tree BUILD into
# BUILD/opernam-windows-VERSION.zip, under one folder of that name: the four
# programs, the Windows README (README.txt), the licence, the manual pages as
# plain text with a Windows note at the top (man\) and the example station
# (examples\station\). Every text file has CR LF line ends.
#
# The same tree gives the same bytes, whoever packs it under whatever umask:
# names in order, every file dated SOURCE_DATE_EPOCH (else the last commit,
# else CMakeLists.txt) in UTC, the modes fixed, no extra attributes, owners
# or folder entries.
# Usage: windows/zip.sh BUILD
set -eu
source=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)

version=$(sed -n 's/^project(opernam VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
name=opernam-windows-$version
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    # A tree owned by another user is still read for its date.
    SOURCE_DATE_EPOCH=$(git -c safe.directory='*' -C "$source" log -1 --format=%ct 2>/dev/null) ||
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
# Text with CR LF line ends, each LF ended line once.
crlf() { sed 's/\r*$/\r/' "$@"; }
crlf "$source/windows/README.txt" >"$work/$name/README.txt"
crlf "$source/LICENSE" >"$work/$name/LICENSE.txt"
# The station's files as they are: their text files have CR LF already.
cp "$source"/examples/station/* "$work/$name/examples/station/"
# The pages as plain text, as man shows them, without overstruck bold or
# underlining, at 80 columns, each after the note on what differs on Windows.
for page in "$source"/man/*.[1-9]; do
    base=$(basename "$page")
    { cat "$source/windows/man-note.txt"; echo
      LC_ALL=C groff -man -Tascii -P-cbou -rLL=78n -rcR=1 "$page"; } | crlf >"$work/$name/man/${base%.*}.txt"
done

cd "$work"
find "$name" -type f -exec chmod 0644 {} +
chmod 0755 "$name"/*.exe
find "$name" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
rm -f "$build/$name.zip"
find "$name" -type f | LC_ALL=C sort | TZ=UTC zip -q -X -D "$build/$name.zip" -@
echo "$build/$name.zip"
