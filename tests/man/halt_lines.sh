#!/bin/sh
# Every line callord writes to standard error (each format of a tell to
# Stream::kErr in callord/) has its row in the README's table "What to do
# when" and its entry under DIAGNOSTICS in callord(1); a line whose
# commands are the Windows ones (del, ren, copy) is told instead in the
# Windows README, windows/README.txt, its lines and blanks taken as one
# blank. A %s stands for a file name there, a %u or %d for a number or N.
# Usage: halt_lines.sh SOURCE_DIR
set -u
source=$1
status=0

# The sources as one line, so that a call written over several lines is whole.
code=$(cat "$source"/callord/*.cc "$source"/callord/*.h | tr '\n' ' ')

# The text of a named format constant: NAME = "...";
constant() {
    printf '%s\n' "$code" | grep -o "$1 = \"[^\"]*\"" | head -n 1 | sed 's/^[^"]*"//; s/"$//'
}

formats=$(
    printf '%s\n' "$code" | grep -o 'tell(Stream::kErr, *\("[^"]*" *\)\{1,\}' |
        sed 's/^tell(Stream::kErr, *//; s/" *"//g; s/^"//; s/" *$//'
    for name in $(printf '%s\n' "$code" | grep -o 'tell(Stream::kErr, *k[A-Za-z]*' | sed 's/.*, *//' | sort -u); do
        constant "$name"
    done
)

page=
if command -v groff >/dev/null 2>&1; then
    page=$(groff -man -Tascii -P-cbou -rLL=1000n "$source/man/callord.1" 2>/dev/null)
else
    echo "groff is missing (Debian package groff-base): callord(1) not checked"
fi

windows=$(tr -s '\r\n ' '   ' <"$source/windows/README.txt")

count=0
while IFS= read -r format; do
    [ -n "$format" ] || continue
    count=$((count + 1))
    line=$(printf '%s' "$format" | sed 's/\\n$//')
    pattern=$(printf '%s' "$line" | sed 's/[][\.*^$]/\\&/g; s/%s/[A-Z.]*/g; s/%[ud]/[0-9N]*/g')
    case $line in
    *": del "* | *"; del "* | *" then del "* | *": ren "* | *" then ren "* | *" then copy "*)
        if ! printf '%s\n' "$windows" | grep -q -e "$pattern"; then
            echo "windows/README.txt does not tell: $line"
            status=1
        fi
        continue ;;
    esac
    if ! grep -q -e "$pattern" "$source/README.md"; then
        echo "README.md has no row for: $line"
        status=1
    fi
    if [ -n "$page" ] && ! printf '%s\n' "$page" | grep -q -e "$pattern"; then
        echo "callord(1) has no entry for: $line"
        status=1
    fi
done <<END
$formats
END
[ "$count" -ge 20 ] || { echo "only $count lines found in callord's sources"; status=1; }
[ $status = 0 ] && [ -z "$page" ] && exit 77
exit $status
