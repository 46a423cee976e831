#!/bin/sh
# Builds the Debian package with dpkg-buildpackage from a copy of the source
# tree under BUILD/package/, so that the tree itself stays as it is (clean,
# dirty or read-only) and the files dpkg-buildpackage leaves beside the
# tree it builds land in BUILD/package/, not in the tree's parent folder.
# Leaves the package as BUILD/opernam_<version>_<arch>.deb.
# MAINTAINER ("Name <address>"), when set, replaces the Maintainer field;
# JOBS sets the parallel build.
# Usage: debian/build-package.sh BUILD
set -eu
source=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
build=$(cd "$1" && pwd)

version=$(sed -n 's/^project(opernam VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
logged=$(sed -n '1s/^opernam (\([^)]*\)).*/\1/p' "$source/debian/changelog")
if [ "$version" != "$logged" ]; then
    echo "debian/changelog is at $logged, CMakeLists.txt at $version: add a changelog entry (dch -v $version)" >&2
    exit 1
fi

work=$build/package
tree=$work/opernam-$version
rm -rf "$work"
mkdir -p "$tree"
# Everything but git's store and the build trees (this one too, when it is
# inside the source tree).
inside=${build#"$source"/}
[ "$inside" = "$build" ] && inside=build
(cd "$source" && tar --exclude=./.git --exclude=./build --exclude='./build-*' \
    --exclude="./$inside" -cf - .) | (cd "$tree" && tar -xf -)
chmod -R u+w "$tree"

if [ -n "${MAINTAINER:-}" ]; then
    MAINTAINER=$MAINTAINER perl -pi -e 's/^Maintainer:.*/Maintainer: $ENV{MAINTAINER}/' "$tree/debian/control"
fi

# A make that runs this one passes on no job slots: dpkg-buildpackage gets
# its parallel build from DEB_BUILD_OPTIONS.
unset MAKEFLAGS MFLAGS MAKELEVEL
DEB_BUILD_OPTIONS="parallel=${JOBS:-2} ${DEB_BUILD_OPTIONS:-}"
export DEB_BUILD_OPTIONS
(cd "$tree" && dpkg-buildpackage -us -uc -b) >"$work/build.log" 2>&1 || {
    tail -n 40 "$work/build.log" >&2
    echo "dpkg-buildpackage failed; the whole log is $work/build.log" >&2
    exit 1
}
arch=$(dpkg --print-architecture)
deb=opernam_${version}_$arch.deb
mv "$work/$deb" "$build/$deb"
echo "$build/$deb"
