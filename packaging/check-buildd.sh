#!/bin/sh
# Builds the package from its source package as Debian's build daemons do:
# in a clean bookworm chroot made by `debootstrap --variant=buildd`, holding
# build-essential, fakeroot and the Build-Depends alone, installed from
# Debian's archive through apt; as a user who is not root, with fakeroot,
# without network and without a terminal. Three builds of the one .dsc:
#
#   nocheck  without the tests, before their tools are installed (the
#            Build-Depends of the nocheck profile alone); PATH=/usr/bin:/bin,
#            a language that is not installed, another zone, umask 077.
#   buildd   with the tests; /dev/fuse absent, as in every buildd chroot;
#            sbuild's PATH; parallel=2.
#   fuse     with the tests; /dev/fuse there but root's alone (mode 0600);
#            PATH=/usr/bin:/bin, a language that is not installed; in a
#            folder whose path holds a blank.
#
# The nocheck build must give the buildd build's .deb, byte for byte. The
# fuse build's need not: in a path with a blank dpkg-buildflags leaves out
# the flag that maps the build path out of the debugging data, so the
# programs' build ids differ. Each build with tests ends its log with the
# tests it skipped (each with its reason above); this prints them.
#
# Leaves in BUILD the .dsc and its tarballs, the buildd build's .deb files,
# .buildinfo and .changes, and the logs buildd.log, fuse.log, nocheck.log
# and apt.log. The chroot is made once and kept as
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
# The chroot's / is the temporary folder, made for root alone.
chmod 0755 "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mountAt /proc -t proc proc
mountAt /dev/pts -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts
mountAt /dev/ptmx --bind "$root/dev/pts/ptmx"
mountAt /dev/shm -t tmpfs -o mode=1777 tmpfs
mkdir -p "$build/apt-cache"
mountAt /var/cache/apt/archives --bind "$build/apt-cache"

# asRoot COMMAND...: in the chroot as its root, with the network (apt).
asRoot() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
# aptGet ARGUMENT...: apt-get in the chroot, its words in BUILD/apt.log.
aptGet() {
    asRoot apt-get -qq "$@" >>"$build/apt.log" 2>&1 || {
        tail -n 20 "$build/apt.log" >&2
        echo "apt-get $* failed in the chroot; its log is $build/apt.log" >&2
        exit 1
    }
}
mkdir -p "$root/build"
for file in $sourceFiles; do cp "$build/$file" "$root/build/"; done
: >"$build/apt.log"
# apt fetches as its own user of the chroot.
asRoot sh -c 'mkdir -p /var/cache/apt/archives/partial && chown _apt:root /var/cache/apt/archives/partial'
aptGet update
aptGet install -y --no-install-recommends fakeroot
builder=2001:2001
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
    chown -R "$builder" "$root$folder"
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
    awk '/The following tests did not run:/ { on = 1; print; next } on && /^\t/ { print; next } { on = 0 }' \
        "$build/$name.log"
}
deb=opernam_${version}_$arch.deb

aptGet build-dep -y --no-install-recommends -P nocheck "/build/$dsc"
buildIn nocheck nocheck 077 PATH=/usr/bin:/bin LANG=de_DE.UTF-8 TZ=Pacific/Chatham \
    DEB_BUILD_OPTIONS="nocheck parallel=2" DEB_BUILD_PROFILES=nocheck

aptGet build-dep -y --no-install-recommends "/build/$dsc"
rm -f "$root/dev/fuse"
buildIn buildd buildd 022 PATH=$sbuildPath DEB_BUILD_OPTIONS=parallel=2
cmp "$root/build/buildd/$deb" "$root/build/nocheck/$deb" ||
    { echo "the nocheck build gave other bytes than the buildd build" >&2; exit 1; }
mknod -m 0600 "$root/dev/fuse" c 10 229
buildIn fuse "a folder with blanks" 002 PATH=/usr/bin:/bin LANG=fr_FR.UTF-8 DEB_BUILD_OPTIONS=parallel=2

# The buildd build's files, as its .changes names them, and the .changes.
changes=opernam_${version}_$arch.changes
for file in $(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]* [0-9]* [^ ]* [^ ]* //p' "$root/build/buildd/$changes") "$changes"; do
    rm -f "$build/$file"
    cp "$root/build/buildd/$file" "$build/$file"
done
echo "check-buildd: three builds passed, the nocheck and buildd builds gave the same $deb; $(($(date +%s) - started)) s"
ls "$build/$deb"
