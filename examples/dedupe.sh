# dedupe on the example station: NEWOPER.STD in, NEWOPER.DED out.
# Sourced by examples/run.sh with the station copy as the current directory.
echo
echo "== dedupe: NEWOPER.STD ($(wc -l < NEWOPER.STD) lines) -> NEWOPER.DED =="
"$BIN/dedupe" 2>&1
status=$?
echo
echo "exit status: $status"
echo "-- NEWOPER.DED ($(wc -l < NEWOPER.DED) lines):"
cat NEWOPER.DED
echo "-- lines of NEWOPER.STD dropped as duplicates:"
diff NEWOPER.STD NEWOPER.DED | sed -n 's/^< //p'
