#!/bin/sh
# The Windows programs' console in a real terminal: each program runs under
# wine in a tmux pane of 80x25 on a copy of the example station, and then
# the Linux program in a pane in the same state; the screens (text and
# cursor position) and the files left must be the same. Two pane states:
# a few lines at the top, and the pane nearly full, so that the output
# scrolls it.
# Usage: console_test.sh WINE_TREE LINUX_BUILD WINDOWS_BUILD
set -eu
[ $# -eq 3 ] || { echo "usage: $0 WINE_TREE LINUX_BUILD WINDOWS_BUILD" >&2; exit 2; }
command -v tmux >/dev/null || { echo "console_test: tmux is missing (Debian package tmux)" >&2; exit 1; }
source=$(cd "$(dirname "$0")/../.." && pwd)
wine=$(cd "$1" && pwd)/wine-run.sh
linux=$(cd "$2/bin" && pwd)
windows=$(cd "$3/bin" && pwd)
work=$(mktemp -d)
tmux="env -u TMUX tmux -f /dev/null -S $work/tmux.sock"
trap '$tmux kill-server >/dev/null 2>&1 || :; rm -rf "$work"' EXIT

# screen NAME LINES COMMAND: runs COMMAND in a fresh pane after LINES lines
# of text, in a copy of the station under $work/NAME, and leaves the screen
# and the cursor position in $work/NAME.screen.
screen() {
    mkdir "$work/$1"
    cp "$source/examples/station"/* "$work/$1"
    chmod u+w "$work/$1"/*
    script="cd '$work/$1' && i=0; while [ \$i -lt $2 ]; do i=\$((i + 1)); echo \"line \$i\"; done;"
    script="$script $3; echo \"status \$?\"; $tmux wait-for -S done; sleep 60"
    $tmux new-session -d -s "$1" -x 80 -y 25 "$script"
    timeout 60 $tmux wait-for done || { echo "console_test: $1 did not end" >&2; exit 1; }
    { $tmux capture-pane -p -t "$1"; $tmux display -p -t "$1" 'cursor #{cursor_x},#{cursor_y}'; } >"$work/$1.screen"
    $tmux kill-session -t "$1"
}

status=0
for lines in 2 22; do
    for program in callord weedout dedupe; do
        screen "$program-$lines-linux" $lines "'$linux/$program'"
        screen "$program-$lines-windows" $lines "'$wine' '$windows/$program.exe'"
        if cmp -s "$work/$program-$lines-linux.screen" "$work/$program-$lines-windows.screen" &&
            diff -r "$work/$program-$lines-linux" "$work/$program-$lines-windows" >/dev/null; then
            :
        else
            echo "console_test: $program.exe after $lines lines: the screen or the files differ from $program's:"
            diff "$work/$program-$lines-linux.screen" "$work/$program-$lines-windows.screen" || :
            diff -rq "$work/$program-$lines-linux" "$work/$program-$lines-windows" || :
            status=1
        fi
    done
done
[ $status = 0 ] && echo "console_test: callord, weedout and dedupe show the Linux programs' screens in a tmux pane"
exit $status
