#!/bin/sh
# Compares the programs of other builds (other targets, tool chains) with
# those of a reference build, byte for byte: every file each program leaves,
# its standard output, standard error and exit status, on the example
# station, on the benchmark's generated files and on random files made from
# them (random_station.pl), each on today's date, in 2038 (past the end of
# a 32-bit time_t) and in 2040. The generator of the benchmark's files,
# built for each target, must write the same bytes everywhere too. Every
# build must be configured and built (make check-i386 and the like); each
# runs its programs through its own run_at_date.sh (a tree testing the
# Windows programs, under wine).
# Usage: compare_builds.sh WORK_DIR REFERENCE_BUILD BUILD...
set -eu
[ $# -ge 3 ] || { echo "usage: $0 WORK_DIR REFERENCE_BUILD BUILD..." >&2; exit 2; }
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$1
shift
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
dates="$(date +%Y-%m-%d) 12:00:00|2038-01-20 12:00:00|2040-02-29 12:00:00"

# programsOf BUILD: the folder of BUILD's programs; a tree that runs the
# Windows programs under wine names theirs in its file windows-programs.
programsOf() {
    if [ -f "$1/windows-programs" ]; then cat "$1/windows-programs"; else echo "$1/bin"; fi
}

# executable PATH: the program PATH, or PATH.exe on Windows.
executable() {
    if [ -f "$1.exe" ]; then echo "$1.exe"; else echo "$1"; fi
}

# generateInputs BUILD OUT: bench/make_inputs built with the tool chain of
# BUILD's programs and run on their target.
generateInputs() {
    programs=$(programsOf "$1")
    toolchain=$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$(dirname "$programs")/CMakeCache.txt")
    cmake -S "$source/bench" -B "$1/compare-tools" ${toolchain:+"-DCMAKE_TOOLCHAIN_FILE=$toolchain"} >/dev/null
    cmake --build "$1/compare-tools" --target make_inputs -j "${JOBS:-2}" >/dev/null
    sh "$1/run_at_date.sh" "$(date '+%Y-%m-%d %H:%M:%S')" "$(executable "$1/compare-tools/make_inputs")" "$2"
}

# runStation BUILD STATION DIR DATE: the keeper's sequence on a copy of
# STATION in DIR at DATE, each program's console and status kept beside
# the files.
runStation() {
    mkdir -p "$3"
    cp "$2"/* "$3"
    chmod u+w "$3"/*
    (cd "$3" && for program in callord weedout dedupe opdump; do
        files=
        [ $program = opdump ] && files="OPERNAM.DAT OPERNAM.OLD"
        status=0
        setsid -w sh "$1/run_at_date.sh" "$4" "$(executable "$(programsOf "$1")/$program")" $files \
            >"$program.stdout" 2>"$program.stderr" </dev/null || status=$?
        echo "$status" >"$program.status"
    done)
}

# runAll BUILD OUT: every station on every date.
runAll() {
    for station in example bench random; do
        IFS='|'
        for date in $dates; do
            unset IFS
            runStation "$1" "$work/stations/$station" "$2/$station/${date%% *}" "$date"
        done
        unset IFS
    done
}

reference=$(cd "$1" && pwd)
shift
echo "reference: $reference"
generateInputs "$reference" "$work/reference/inputs"
mkdir -p "$work/stations/bench"
cp "$source/examples/station" -r "$work/stations/example"
cp "$work/reference/inputs/NEWOPER.STD" "$work/reference/inputs/OPERNAM.ASC" "$work/reference/inputs/OPERNAM.DAT" \
    "$work/stations/bench"
perl "$source/tests/cross/random_station.pl" 2038 "$work/reference/inputs" "$work/stations/random"
runAll "$reference" "$work/reference/runs"

status=0
for build in "$@"; do
    build=$(cd "$build" && pwd)
    name=$(basename "$build")
    generateInputs "$build" "$work/$name/inputs"
    if diff -r "$work/reference/inputs" "$work/$name/inputs" >/dev/null; then
        echo "$name: bench/make_inputs writes the same bytes"
    else
        echo "$name: bench/make_inputs writes other bytes:"
        diff -rq "$work/reference/inputs" "$work/$name/inputs" || :
        status=1
    fi
    runAll "$build" "$work/$name/runs"
    if diff -r "$work/reference/runs" "$work/$name/runs" >/dev/null; then
        echo "$name: every output the same bytes ($(find "$work/$name/runs" -type f | wc -l) files)"
    else
        echo "$name: outputs differ:"
        diff -rq "$work/reference/runs" "$work/$name/runs" | head -n 40 || :
        status=1
    fi
done
exit $status
