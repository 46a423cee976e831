# weedout on the example station: OPERNAM.ASC in, NEWOPER.ASC and DITCH.SUM
# out, judged against today's date. Sourced by examples/run.sh with the
# station copy as the current directory.
echo
echo "== weedout: OPERNAM.ASC ($(wc -l < OPERNAM.ASC) lines) -> NEWOPER.ASC, DITCH.SUM =="
echo "-- console (the terminal, or standard error without one):"
"$BIN/weedout"
status=$?
echo
echo "exit status: $status"
echo "-- NEWOPER.ASC ($(wc -l < NEWOPER.ASC) lines; CRs of the line ends left out here):"
tr -d '\r' < NEWOPER.ASC
echo "-- DITCH.SUM (likewise):"
tr -d '\r' < DITCH.SUM
