#!/bin/sh
# Builds the source package and the Debian package under BUILD/package/,
# from a copy of the source tree, so that the tree itself stays as it is
# (clean, dirty or read-only) and the files dpkg-buildpackage leaves beside
# the tree it builds do not land in the tree's parent folder.
#
# The orig tarball is made from the tree itself: the files git tracks, as
# they are now (a new file needs a `git add`), debian/ left out, in name order,
# owned by root, dated by the changelog's last entry and gzipped without a
# name or a date, so that the same tree gives the same bytes. The package is
# built from that tarball unpacked, with the tree's debian/ added.
#
# Leaves in BUILD the .dsc, the orig and debian tarballs, the .buildinfo,
# the .changes, the .deb (and its debug symbols package), and the build's
# log as BUILD/package/build.log.
# With `source`, it makes the source package alone and leaves the .dsc and
# its tarballs in BUILD (the log is BUILD/package/source.log).
# MAINTAINER ("Name <address>"), when set, replaces the Maintainer field;
# JOBS sets the parallel build.
# Usage: packaging/build-package.sh BUILD [source]
set -eu
source=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
build=$(cd "$1" && pwd)

version=$(sed -n 's/^project(opernam VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
logged=$(cd "$source" && dpkg-parsechangelog -SVersion)
if [ "$version" != "${logged%-*}" ]; then
    echo "debian/changelog is at $logged, CMakeLists.txt at $version: add a changelog entry (dch -v $version-1)" >&2
    exit 1
fi
date=$(cd "$source" && dpkg-parsechangelog -STimestamp)

work=$build/package
rm -rf "$work"
mkdir -p "$work"

# The tree's files, one a line, by name: those git tracks.
list=$work/files
if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$source" && git -c core.quotePath=false ls-files --cached) >"$list.all"
else
    echo "$source is not a git tree: make package takes the orig tarball's files from git" >&2
    exit 1
fi
# Only files that are there (a tracked file may be deleted).
(cd "$source" && while IFS= read -r name; do
    [ -f "$name" ] && printf '%s\n' "$name"
done) <"$list.all" | LC_ALL=C sort -u >"$list"
grep -v '^debian/' "$list" >"$list.orig" || true
grep '^debian/' "$list" >"$list.debian"

# Each file with the folders above it, folders first.
withFolders() {
    awk '{ n = split($0, part, "/"); path = part[1];
           for (i = 2; i <= n; i++) { print path; path = path "/" part[i] } print $0 }' "$1" | LC_ALL=C sort -u
}
orig=opernam_$version.orig.tar.gz
withFolders "$list.orig" >"$list.tar"
(cd "$source" && tar --create --format=gnu --transform="s,^,opernam-$version/," --mtime="@$date" \
    --owner=0 --group=0 --numeric-owner --mode=u+rw,go-w,a+rX \
    --no-recursion --verbatim-files-from --files-from="$list.tar" --file=-) >"$work/orig.tar"
gzip -n -9 <"$work/orig.tar" >"$work/$orig"
rm "$work/orig.tar"

tree=$work/opernam-$version
(cd "$work" && tar -xzf "$orig")
(cd "$source" && tar --create --no-recursion --verbatim-files-from --files-from="$list.debian" --file=-) \
    >"$work/debian.tar"
tar -xf "$work/debian.tar" -C "$tree"
rm "$work/debian.tar"
chmod -R u+w "$tree"

if [ -n "${MAINTAINER:-}" ]; then
    MAINTAINER=$MAINTAINER perl -pi -e 's/^Maintainer:.*/Maintainer: $ENV{MAINTAINER}/' "$tree/debian/control"
fi

if [ "${2:-}" = source ]; then
    (cd "$work" && dpkg-source -b "opernam-$version") >"$work/source.log" 2>&1 || {
        cat "$work/source.log" >&2
        exit 1
    }
    for file in $(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]* [0-9]* //p' "$work/opernam_$logged.dsc") "opernam_$logged.dsc"; do
        rm -f "$build/$file"
        mv "$work/$file" "$build/$file"
    done
    echo "$build/opernam_$logged.dsc"
    exit 0
fi

# A make that runs this one passes on no job slots: dpkg-buildpackage gets
# its parallel build from DEB_BUILD_OPTIONS.
unset MAKEFLAGS MFLAGS MAKELEVEL
DEB_BUILD_OPTIONS="parallel=${JOBS:-2} ${DEB_BUILD_OPTIONS:-}"
export DEB_BUILD_OPTIONS
(cd "$tree" && dpkg-buildpackage -us -uc) >"$work/build.log" 2>&1 || {
    tail -n 40 "$work/build.log" >&2
    echo "dpkg-buildpackage failed; the whole log is $work/build.log" >&2
    exit 1
}
arch=$(dpkg --print-architecture)
changes=opernam_${logged}_$arch.changes
# The .changes names every file of the upload; it goes with them.
for file in $(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]* [0-9]* [^ ]* [^ ]* //p' "$work/$changes") "$changes"; do
    rm -f "$build/$file"
    mv "$work/$file" "$build/$file"
done
ls "$build"/opernam_"$logged"_"$arch".deb
