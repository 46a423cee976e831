#!/bin/sh
# Builds the package from its source package as Debian's build daemons do:
# in a clean bookworm chroot made by `debootstrap --variant=buildd`, holding
# build-essential, fakeroot and the Build-Depends alone, installed from
# Debian's archive through apt; as a user who is not root, with fakeroot,
# without network and without a terminal. Three builds of the one .dsc:
#
#   buildd   with the tests; /dev/fuse absent, as in every buildd chroot;
#            sbuild's PATH; parallel=2.
#   fuse     with the tests; /dev/fuse there but root's alone (mode 0600);
#            PATH=/usr/bin:/bin; a language that is not installed, another
#            zone and umask; in a folder whose path holds a blank.
#   nocheck  without the tests, before their tools are installed (the
#            Build-Depends of the nocheck profile alone); umask 077.
#
# Each must give the buildd build's .deb, byte for byte. Each build with
# tests ends its log with the tests it skipped; this prints them.
#
# Leaves in BUILD the .dsc and its tarballs, the buildd build's .deb files,
# .buildinfo and .changes, and the logs buildd.log, fuse.log and
# nocheck.log. The chroot is made once and kept as
# BUILD/bookworm-buildd.tar.gz, the packages apt fetched in BUILD/apt-cache/
# (remove them to start afresh); each run unpacks it anew into a folder of
# its own under /var/tmp, removed at the end. Runs as root (debootstrap,
# chroot, mounts). MIRROR names Debian's archive.
# Usage: packaging/check-buildd.sh BUILD
set -eu
[ $# = 1 ] || { echo "usage: $0 BUILD" >&2; exit 2; }
if [ "$(id -u)" != 0 ]; then
    echo "make check-buildd runs as root: it makes a chroot and mounts in it" >&2
    exit 1
fi
# The mounts in the chroot end with a mount namespace of the run's own.
if [ -z "${OPERNAM_BUILDD_NAMESPACE:-}" ]; then
    OPERNAM_BUILDD_NAMESPACE=1 exec unshare --mount --propagation private sh "$0" "$@"
fi
source=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
build=$(cd "$1" && pwd)
mirror=${MIRROR:-http://deb.debian.org/debian}
suite=bookworm
tarball=$build/$suite-buildd.tar.gz
sbuildPath=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

# The source package, from the tree as make package makes it.
sh "$source/packaging/build-package.sh" "$build" source >/dev/null
version=$(cd "$source" && dpkg-parsechangelog -SVersion)
upstream=${version%-*}
arch=$(dpkg --print-architecture)
dsc=opernam_$version.dsc
sourceFiles="$dsc $(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]* [0-9]* //p' "$build/$dsc")"

# debootstrap cannot make a chroot in a path with a blank: the chroot is in
# a folder of the run's own. Mount points are unmounted, newest first,
# before it is removed, so that no removal reaches through one.
root=$(mktemp -d /var/tmp/opernam-buildd-XXXXXX)
mounts=
cleanUp() {
    for point in $mounts; do umount "$point" 2>/dev/null || umount -l "$point" 2>/dev/null || true; done
    if grep -q " $root/" /proc/self/mounts; then
        echo "$root: still mounted in it, left in place" >&2
    else
        rm -rf "$root"
    fi
}
trap cleanUp EXIT
trap 'exit 130' INT TERM HUP
mountAt() {  # mountAt POINT MOUNT-ARGUMENT...: mounts on POINT in the chroot
    point=$root$1
    shift
    mount "$@" "$point"
    mounts="$point $mounts"
}

started=$(date +%s)
if [ -f "$tarball" ]; then
    tar -C "$root" -xzf "$tarball"
else
    echo "making the $suite chroot with debootstrap --variant=buildd (kept as $tarball)"
    debootstrap --variant=buildd "$suite" "$root" "$mirror" >"$build/debootstrap.log" 2>&1 || {
        tail -n 20 "$build/debootstrap.log" >&2
        exit 1
    }
    chroot "$root" apt-get clean
    tar -C "$root" -czf "$tarball.new" .
    mv "$tarball.new" "$tarball"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"
mountAt /proc -t proc proc
mountAt /dev/pts -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts
mountAt /dev/ptmx --bind "$root/dev/pts/ptmx"
mountAt /dev/shm -t tmpfs -o mode=1777 tmpfs
mkdir -p "$build/apt-cache"
mountAt /var/cache/apt/archives --bind "$build/apt-cache"

# asRoot COMMAND...: in the chroot as its root, with the network (apt).
asRoot() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
# buildDeps [PROFILE]: the Build-Depends from Debian's archive.
buildDeps() {
    asRoot apt-get -qq build-dep -y --no-install-recommends ${1:+-P "$1"} "/build/$dsc" >>"$build/apt.log" 2>&1 || {
        tail -n 20 "$build/apt.log" >&2
        exit 1
    }
}
mkdir -p "$root/build"
for file in $sourceFiles; do cp "$build/$file" "$root/build/"; done
: >"$build/apt.log"
asRoot apt-get -qq update >>"$build/apt.log" 2>&1
asRoot apt-get -qq install -y --no-install-recommends fakeroot >>"$build/apt.log" 2>&1
asRoot useradd --uid 2001 --user-group --no-create-home --home-dir /sbuild-nonexistent --shell /bin/sh builder
echo "chroot ready in $(($(date +%s) - started)) s"

# buildIn NAME FOLDER UMASK VARIABLE=VALUE...: the package built from the
# .dsc as the user builder, in /build/FOLDER of the chroot, with no network,
# no terminal and only the variables given; its log is BUILD/NAME.log.
buildIn() {
    name=$1 folder=/build/$2 mask=$3
    shift 3
    rm -rf "$root$folder"
    mkdir -p "$root$folder"
    for file in $sourceFiles; do cp "$root/build/$file" "$root$folder/"; done
    chown -R builder:builder "$root$folder"
    begun=$(date +%s)
    setsid unshare --net chroot "$root" setpriv --reuid=builder --regid=builder --init-groups \
        env -i HOME=/sbuild-nonexistent USER=builder LOGNAME=builder "$@" \
        sh -c 'umask "$1" && cd "$2" && dpkg-source -x "$3" src && cd src && dpkg-buildpackage -us -uc -b -rfakeroot' \
        sh "$mask" "$folder" "$dsc" </dev/null >"$build/$name.log" 2>&1 || {
        tail -n 40 "$build/$name.log" >&2
        echo "the $name build failed; its whole log is $build/$name.log" >&2
        exit 1
    }
    echo "$name build: $(($(date +%s) - begun)) s"
    skipped=$(sed -n '/The following tests did not run:/,/^$/p' "$build/$name.log")
    [ -z "$skipped" ] || printf '%s\n' "$skipped"
}
deb=opernam_${version}_$arch.deb

buildDeps nocheck
buildIn nocheck nocheck 077 PATH=/usr/bin:/bin LANG=C DEB_BUILD_OPTIONS="nocheck parallel=2" \
    DEB_BUILD_PROFILES=nocheck

buildDeps
rm -f "$root/dev/fuse"
buildIn buildd buildd 022 PATH=$sbuildPath DEB_BUILD_OPTIONS=parallel=2
mknod -m 0600 "$root/dev/fuse" c 10 229
buildIn fuse "a folder with blanks" 002 PATH=/usr/bin:/bin LANG=de_DE.UTF-8 TZ=Pacific/Chatham \
    DEB_BUILD_OPTIONS=parallel=2

status=0
for other in nocheck "a folder with blanks"; do
    cmp "$root/build/buildd/$deb" "$root/build/$other/$deb" || status=1
done
[ $status = 0 ] || { echo "the builds above gave other bytes than the buildd build" >&2; exit 1; }

# The buildd build's files, as its .changes names them, and the .changes.
changes=opernam_${version}_$arch.changes
for file in $(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]* [0-9]* [^ ]* [^ ]* //p' "$root/build/buildd/$changes") "$changes"; do
    rm -f "$build/$file"
    cp "$root/build/buildd/$file" "$build/$file"
done
echo "check-buildd: the three builds give the same $deb, in $(($(date +%s) - started)) s"
ls "$build/$deb"
