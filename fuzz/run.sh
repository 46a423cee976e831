#!/bin/sh
# Runs each fuzz target for SECONDS seconds on a working copy of its seed
# corpus under BUILD/fuzz-work/, so the seeds in the tree stay as they are.
# A crash leaves its input in BUILD/fuzz-work/<target>/ and fails the run.
# Usage: fuzz/run.sh BUILD SECONDS
set -eu
build=$1
seconds=$2
here=$(dirname "$0")
failed=""
for entry in line_reader:2048 call_record:197 weed_line:300; do
    target=${entry%%:*}
    maxlen=${entry#*:}
    work=$build/fuzz-work/$target
    mkdir -p "$work/corpus"
    cp "$here/corpus/$target/"* "$work/corpus/"
    chmod -R u+w "$work/corpus"  # seeds from a read-only tree too
    if "$build/bin/${target}_fuzz" -max_total_time="$seconds" -max_len="$maxlen" \
        -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" >"$work/log" 2>&1; then
        result=ok
    else
        result=CRASH
        failed="$failed $target"
        tail -n 40 "$work/log"
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
    echo "$target: $result, ${runs:-0} executions in ${seconds}s"
done
if [ -n "$failed" ]; then
    echo "fuzzing found crashes in:$failed (inputs in $build/fuzz-work/)" >&2
    exit 1
fi
