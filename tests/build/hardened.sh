#!/bin/sh
# Each built program is hardened: position-independent, relocations
# read-only after start with every symbol bound at once, a stack protector,
# control-flow protection at function entries, and (outside the sanitizer
# builds) fortified libc calls. The landing pad is the target's: endbr64
# on x86_64, endbr32 on i386, none checked where the target has none.
# READELF and OBJDUMP name the tools (default readelf, objdump). Skips (77)
# without them.
# Usage: hardened.sh BIN_DIR FORTIFIED(ON|OFF) PROCESSOR PROGRAM...
set -u
bin=$1 fortified=$2 processor=$3
shift 3
readelf=${READELF:-readelf} objdump=${OBJDUMP:-objdump}
for tool in "$readelf" "$objdump"; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool is missing (Debian package binutils): test skipped"; exit 77; }
done
case $processor in
    x86_64 | AMD64) pad=endbr64 ;;
    i?86)           pad=endbr32 ;;
    *)              pad= ;;
esac
# The first instruction of main, or the one a leading jump goes to: with
# UndefinedBehaviorSanitizer clang puts a jump over type data first. The
# instruction, then its operand, of the first line of a disassembly
# (binutils' objdump and llvm-objdump alike):
firstInstruction() { awk '/^ *[0-9a-f]+:[ \t]/ { print $2, $3; exit }'; }
mainEntry() {
    entry=$("$objdump" -d --no-show-raw-insn "$1" | sed -n '/^[0-9a-f]* <main>:$/,$p' | firstInstruction)
    case $entry in
        "jmp "*)
            target=${entry#jmp }
            target=0x${target#0x}
            entry=$("$objdump" -d --no-show-raw-insn --start-address="$target" \
                --stop-address=$((target + 16)) "$1" | firstInstruction) ;;
    esac
    echo "${entry%% *}"
}
status=0
fail() { echo "$1: $2"; status=1; }
for program in "$@"; do
    file=$bin/$program
    "$readelf" -h "$file" | grep -q 'Type: *DYN' || fail "$program" "not position-independent"
    "$readelf" -l "$file" | grep -q GNU_RELRO || fail "$program" "no read-only relocations"
    "$readelf" -d "$file" | grep -Eq 'BIND_NOW|FLAGS_1.* NOW' || fail "$program" "no immediate binding"
    symbols=$("$readelf" --dyn-syms -W "$file")
    echo "$symbols" | grep -q __stack_chk_fail || fail "$program" "no stack protector"
    if [ "$fortified" = ON ]; then
        echo "$symbols" | grep -Eq '__[a-z]+_chk' || fail "$program" "no fortified libc call"
    fi
    if [ -n "$pad" ]; then
        entry=$(mainEntry "$file")
        [ "$entry" = "$pad" ] || fail "$program" "main starts with ${entry:-nothing}, not $pad (no -fcf-protection)"
    fi
done
exit $status
