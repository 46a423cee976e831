#!/bin/sh
# Installs the Debian packages the tests need when they are missing.
# As root it installs them with apt-get; otherwise it names what is missing
# and the tests that need it skip themselves with a message.
pkgs="cmake g++ make libgtest-dev faketime libfaketime tmux groff-base man-db"
missing=""
for p in $pkgs; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "installing test tools:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq $missing >/dev/null || {
        echo "could not install:$missing" >&2; exit 1; }
else
    echo "test tools missing:$missing (install them with apt-get as root);"
    echo "the tests that need them are skipped."
fi
