#!/bin/sh
# Renders every manual page with all of groff's warnings on; any warning or
# error fails the test. Usage: render_pages.sh MAN_DIR
set -u
dir=$1
if ! command -v groff >/dev/null 2>&1; then
    echo "groff is missing (Debian package groff-base): test skipped"
    exit 77
fi
status=0
for page in "$dir"/*.[1-9]; do
    messages=$(groff -ww -z -man "$page" 2>&1) || status=1
    if [ -n "$messages" ]; then
        printf '%s:\n%s\n' "$page" "$messages"
        status=1
    fi
done
exit $status
