#!/usr/bin/env bash
# Runs a representative subset of the R tests under valgrind's memcheck and
# fails on any invalid read or write or use of uninitialised values. Slow:
# minutes, not seconds.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
filter="${1:-encode-frames|parse-objects|parse-arrays|read-convert|tabular-read|tabular-errors|stream-rows|stream-writer|validate|info-peek}"
log="${VALGRIND_LOG:-$(mktemp)}"
status=0
R -d "valgrind --error-exitcode=1 --track-origins=yes --suppressions=$root/dev/valgrind.supp --log-file=$log" \
  --vanilla -e "source('dev/run-tests.R')" --args "$filter" >/dev/null 2>&1 || status=$?
grep -E "ERROR SUMMARY|Invalid (read|write)|uninitialised|definitely lost" "$log" | sort | uniq -c | head -20
if [ "$status" -ne 0 ]; then
  grep -B2 -A25 -E "Invalid (read|write)|uninitialised|Mismatched|Invalid free" "$log" | head -120
fi
[ -z "${VALGRIND_LOG:-}" ] && rm -f "$log"
exit "$status"
