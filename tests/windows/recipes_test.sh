#!/bin/sh
# The Command Prompt lines of the Windows README (windows/README.txt), typed
# as they stand in wine's cmd on a copy of the example station: the exit
# status recipe after a complete run and after a halt, the batch file's
# %ERRORLEVEL% test, and the sort of NEWOPER.ASC, whose bytes must be those
# of the C locale's sort (skipped where wine has no sort.exe).
# Usage: recipes_test.sh WINE_TREE WINDOWS_BUILD
set -eu
[ $# -eq 2 ] || { echo "usage: $0 WINE_TREE WINDOWS_BUILD" >&2; exit 2; }
source=$(cd "$(dirname "$0")/../.." && pwd)
wine=$(cd "$1" && pwd)/wine-run.sh
bin=$(cd "$2/bin" && pwd)
readme=$source/windows/README.txt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "recipes_test: $*" >&2; status=1; }

# The README's line that starts so, without its indent.
recipe() { grep -m 1 "^ *$1" "$readme" | sed "s/^ *//"; }
# Runs a Command Prompt line in a fresh copy of the station (folder $1), the
# programs' folder on PATH, and leaves what it printed in $work/$1.out.
station() {
    mkdir "$work/$1"
    cp "$source/examples/station"/* "$work/$1"
    chmod u+w "$work/$1"/*
}
typed() {
    (cd "$work/$1" && "$wine" cmd /c "set PATH=%PATH%;$winbin&& $2") >"$work/$1.out" 2>/dev/null </dev/null || :
}
winbin=$("$wine" winepath -w "$bin" 2>/dev/null | tr -d '\r')
[ -n "$winbin" ] || { echo "recipes_test: winepath found no Windows path for $bin" >&2; exit 1; }

line=$(recipe 'callord & if errorlevel')
[ -n "$line" ] || fail "README.txt has no errorlevel line"
station complete
typed complete "$line"
[ "$(tail -n 1 "$work/complete.out" | tr -d '\r')" = complete ] || fail "after a complete run, '$line' printed: $(cat "$work/complete.out")"
station halted
printf 'part' >"$work/halted/OPERNAM.NEW"
typed halted "$line"
[ "$(tail -n 1 "$work/halted.out" | tr -d '\r')" = halted ] || fail "after a halt, '$line' printed: $(cat "$work/halted.out")"

# The batch file's two lines, after a halt and after a complete run.
for state in halted complete; do
    mkdir -p "$work/batch-$state"
    station "batch-$state/station"
    [ $state = halted ] && printf 'part' >"$work/batch-$state/station/OPERNAM.NEW"
    { recipe 'callord$'; recipe 'if not %ERRORLEVEL%==3'; } | sed 's/$/\r/' >"$work/batch-$state/station/run.cmd"
    [ "$(wc -l <"$work/batch-$state/station/run.cmd")" = 2 ] || fail "README.txt lacks the batch file's lines"
    typed "batch-$state/station" "run.cmd"
    said=$(tr -d '\r' <"$work/batch-$state/station.out" | grep -cx 'callord did not complete' || :)
    [ $state = halted ] && [ "$said" != 1 ] && fail "the batch file did not tell a halt"
    [ $state = complete ] && [ "$said" != 0 ] && fail "the batch file took a complete run for a halt"
done

# The sort of NEWOPER.ASC: Windows' sort with /L C, as the C locale sorts.
line=$(recipe 'sort.exe /L C')
[ -n "$line" ] || fail "README.txt has no sort line"
sorted=skipped
if [ -n "$(cd "$work" && "$wine" cmd /c "where sort.exe" 2>/dev/null </dev/null | tr -d '\r\n')" ]; then
    station sort
    cp "$source/examples/station/OPERNAM.ASC" "$work/sort/NEWOPER.ASC"
    typed sort "$line"
    if LC_ALL=C sort "$work/sort/NEWOPER.ASC" | cmp -s - "$work/sort/NEWOPER.STD"; then
        sorted=checked
    else
        fail "'$line' does not sort as the C locale does"
    fi
fi

[ $status = 0 ] && echo "recipes_test: the README's errorlevel line and batch file work in wine's cmd; the sort line: $sorted" \
    "$([ $sorted = skipped ] && echo '(this wine has no sort.exe)')"
exit $status
