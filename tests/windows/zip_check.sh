#!/bin/sh
# The zip of make windows as a keeper gets it: the Windows README, the pages
# with their Windows note, every text file with CR LF line ends, fixed
# modes and no owners; and the same bytes again when packed under umask 077
# by another user (nobody, when run as root).
# Usage: zip_check.sh WINDOWS_BUILD
set -eu
[ $# -eq 1 ] || { echo "usage: $0 WINDOWS_BUILD" >&2; exit 2; }
source=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
version=$(sed -n 's/^project(opernam VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
name=opernam-windows-$version
zip=$build/$name.zip
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "zip_check: $*" >&2; status=1; }

unzip -q "$zip" -d "$work/unpacked"
top=$work/unpacked/$name
for file in README.txt LICENSE.txt callord.exe weedout.exe dedupe.exe opdump.exe; do
    [ -f "$top/$file" ] || fail "no $file"
done
[ -e "$top/README.md" ] && fail "the Linux README.md is in the zip"
grep -q '^OPERNAM FOR WINDOWS' "$top/README.txt" || fail "README.txt is not the Windows README"
for page in "$source"/man/*.[1-9]; do
    base=$(basename "$page")
    text=$top/man/${base%.*}.txt
    [ -f "$text" ] || { fail "no man/${base%.*}.txt"; continue; }
    head -1 "$text" | grep -q '^ON WINDOWS' || fail "man/${base%.*}.txt has no Windows note at its top"
done
# CR LF: every line ends with CR LF, and no CR stands alone.
for text in "$top"/*.txt "$top"/man/*.txt "$top"/examples/station/*.ASC "$top"/examples/station/*.STD; do
    if [ -n "$(tail -c 1 "$text" | tr -d '\n')" ] || LC_ALL=C grep -q "$(printf '[^\r]$')" "$text" ||
        LC_ALL=C grep -q '^$' "$text" ||
        [ "$(tr -cd '\r' <"$text" | wc -c)" != "$(tr -cd '\n' <"$text" | wc -c)" ]; then
        fail "${text#"$top"/} has a line without CR LF"
    fi
done
# Fixed modes (programs 0755, the rest 0644) and no extra fields (owners, times).
zipinfo "$zip" | awk -v n="$name/" '$1 ~ /^-/ {
    want = ($NF ~ /\.exe$/) ? "-rwxr-xr-x" : "-rw-r--r--"
    if ($1 != want) { print "zip_check: " $NF " is recorded as " $1 " (not " want ")"; bad = 1 } }
    END { exit bad }' >&2 || status=1
unzip -Z -v "$zip" | grep 'length of extra field:' | grep -qv ' 0 bytes' && fail "an entry carries extra fields"

# Packed again from a copy of the programs, under umask 077, by another user.
mkdir -p "$work/build/bin"
cp "$build"/bin/*.exe "$work/build/bin/"
chmod -R a+rwX "$work/build"
chmod a+rx "$work"
# (A tree that nobody may not read, under a private home, is packed by
# this user.)
if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1 &&
    runuser -u nobody -- sh -c 'test -r "$1/CMakeLists.txt" && test -x "$1/.git" -o -f "$1/.git"' sh "$source"; then
    as=nobody
    runuser -u nobody -- sh -c 'umask 077; sh "$1" "$2" >/dev/null' sh "$source/windows/zip.sh" "$work/build" ||
        fail "zip.sh failed as nobody"
else
    as=$(id -un)
    (umask 077; sh "$source/windows/zip.sh" "$work/build" >/dev/null) || fail "zip.sh failed under umask 077"
fi
cmp -s "$zip" "$work/build/$name.zip" || fail "packed by $as under umask 077, the zip has other bytes"

[ $status = 0 ] && echo "zip_check: $name.zip holds the Windows README and pages, CR LF text, the same bytes under umask 077 as $as"
exit $status
