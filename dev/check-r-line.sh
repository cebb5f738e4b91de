#!/usr/bin/env bash
# The R line is drawn once: only src/boundary/ may include R's headers or the
# boundary's own. Fails, naming the lines, when any other source does.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root/src"
hits=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](R\.h|Rinternals\.h|Rdefines\.h|Rmath\.h|R_ext/[^">]*|boundary/[^">]*)[">]' \
  --include='*.h' --include='*.cpp' --include='*.hpp' --include='*.c' . | grep -v '^\./boundary/' || true)
if [ -n "$hits" ]; then
  echo "R headers included outside src/boundary/:"
  echo "$hits"
  exit 1
fi
stray=$(find . -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.h' \) ! -name wrenfold.cpp | head -5)
if [ -n "$stray" ]; then
  echo "sources directly in src/ (put them in a subsystem folder): $stray"
  exit 1
fi
echo "R line: only src/boundary/ includes R headers"
