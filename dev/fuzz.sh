#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang and runs each for a bounded time
# (first argument, seconds; default 30), starting from the seed corpora, then
# the differential harness of the two layouts for as long.
# Fails on the first finding; the input that triggered it is kept under
# fuzz/findings/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-30}"
build="$root/fuzz/build"
CXX=clang++ cmake -S "$root/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "${JOBS:-2}" >/dev/null
mkdir -p "$root/fuzz/findings"
for harness in reader parser quoted tabular rows standard source; do
  work="$root/fuzz/corpus-work/$harness"
  mkdir -p "$work"
  echo "fuzz_$harness: ${seconds}s"
  "$build/fuzz_$harness" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=2048 \
    -artifact_prefix="$root/fuzz/findings/$harness-" -print_final_stats=1 \
    "$work" "$root/fuzz/corpus/$harness" 2>&1 | grep -E "^(stat::number_of_executed_units|Done|==[0-9]+==ERROR|SUMMARY)" || true
  if ls "$root/fuzz/findings/$harness-"* >/dev/null 2>&1; then
    echo "fuzz_$harness found a failing input:" "$root/fuzz/findings/$harness-"*
    exit 1
  fi
done
# The two layouts' readers against each other on the native writers' text,
# which is written in R: this one runs against the installed package.
echo "differential: ${seconds}s"
Rscript "$root/fuzz/differential.R" "$seconds"
