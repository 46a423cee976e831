#!/bin/sh
# Each built program is hardened: position-independent, relocations
# read-only after start with every symbol bound at once, a stack protector,
# control-flow protection at function entries, and (outside the sanitizer
# builds) fortified libc calls. Skips (77) without readelf and objdump.
# Usage: hardened.sh BIN_DIR FORTIFIED(ON|OFF) PROGRAM...
set -u
bin=$1 fortified=$2
shift 2
for tool in readelf objdump; do
    command -v $tool >/dev/null 2>&1 || { echo "$tool is missing (Debian package binutils): test skipped"; exit 77; }
done
status=0
fail() { echo "$1: $2"; status=1; }
for program in "$@"; do
    file=$bin/$program
    readelf -h "$file" | grep -q 'Type: *DYN' || fail "$program" "not position-independent"
    readelf -l "$file" | grep -q GNU_RELRO || fail "$program" "no read-only relocations"
    readelf -d "$file" | grep -Eq 'BIND_NOW|FLAGS_1.* NOW' || fail "$program" "no immediate binding"
    symbols=$(readelf --dyn-syms -W "$file")
    echo "$symbols" | grep -q __stack_chk_fail || fail "$program" "no stack protector"
    if [ "$fortified" = ON ]; then
        echo "$symbols" | grep -Eq '__[a-z]+_chk' || fail "$program" "no fortified libc call"
    fi
    if [ "$(uname -m)" = x86_64 ]; then
        objdump -d --no-show-raw-insn "$file" | grep -A1 '<main>:' | grep -q endbr64 ||
            fail "$program" "main starts without endbr64 (no -fcf-protection)"
    fi
done
exit $status
