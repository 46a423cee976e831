#!/bin/sh
# Makes the tests' wine prefix PREFIX once (a new 64-bit Windows setting up
# its registry and system folder takes about 15 seconds), then starts its
# wine server for the run that follows, so that the programs under test
# share one server and none of them starts it under a faked clock. The
# server ends five minutes after its last program; `stop` ends it now.
# Usage: wine_prefix.sh PREFIX [stop]
set -eu
[ $# -ge 1 ] || { echo "usage: $0 PREFIX [stop]" >&2; exit 2; }
mkdir -p "$1"
WINEPREFIX=$(cd "$1" && pwd) WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
unset LD_PRELOAD FAKETIME DISPLAY WAYLAND_DISPLAY
if [ "${2:-}" = stop ]; then
    wineserver -k 2>/dev/null || :
    exit 0
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    # A 64-bit wine alone says it lacks the 32-bit part; nothing here needs it.
    wineboot -i >"$WINEPREFIX/wineboot.log" 2>&1 ||
        { cat "$WINEPREFIX/wineboot.log" >&2; echo "wineboot could not make $WINEPREFIX" >&2; exit 1; }
    wineserver -w
fi
# A server left by an earlier run may be about to end while this run's
# first program connects to it: it is ended first, and this run gets a
# server of its own that waits five minutes after its last program.
wineserver -k 2>/dev/null || :
wineserver -w 2>/dev/null || :
wineserver -p300
# The services every program finds at its start, started now without a faked clock.
wine cmd /c exit >/dev/null 2>&1 </dev/null
