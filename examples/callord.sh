# callord on the example station: sourced by examples/run.sh with the
# station copy as the current directory and $BIN the built programs.
# CR LF line ends are shown as plain line ends, a lone CR (a progress line
# that the next one overwrites) as "<CR>" and a line end.
showDosText() {
    sed -e 's/\r$//' -e 's/\r/<CR>\n/g' "$@"
}

echo
echo "=== callord: sort OPERNAM.DAT by date, screen out bad calls ==="
echo "--- OPERNAM.DAT before the run (one line per record: number, first two"
echo "    bytes in hex, call sign, date field, operator details) ---"
"$BIN/opdump" OPERNAM.DAT
callordOut=$(mktemp)
callordErr=$(mktemp)
"$BIN/callord" >"$callordOut" 2>"$callordErr"
callordStatus=$?
echo "--- standard output ---"
showDosText "$callordOut"
echo "--- standard error ---"
showDosText "$callordErr"
echo "--- exit status: $callordStatus (3 is a complete run) ---"
rm -f "$callordOut" "$callordErr"
echo "--- OPERNAM.DAT after the run: the kept records, newest first ---"
"$BIN/opdump" OPERNAM.DAT
echo "--- OPERNAM.OLD: the file as it was ---"
"$BIN/opdump" OPERNAM.OLD
echo "--- OP.BAD: the rejected records (DOS text) ---"
showDosText OP.BAD
