#!/bin/sh
# Runs each program on a copy of the example station and shows what it
# printed and wrote. Usage: examples/run.sh BUILD_DIR
set -u
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
station="$build/example-station"
rm -rf "$station"
mkdir -p "$station"
cp "$here"/station/* "$station"/
chmod u+w "$station"/*  # from a read-only tree too
echo "Example station copied to $station"
cd "$station" || exit 1
# One part per program, in the keeper's order; each shows its own run.
for program in callord weedout dedupe; do
    if [ -x "$build/bin/$program" ] && [ -f "$here/$program.sh" ]; then
        BIN="$build/bin" . "$here/$program.sh"
    fi
done
