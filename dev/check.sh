#!/usr/bin/env bash
# Builds the source tarball and runs R CMD check --as-cran on it; fails on any
# ERROR or WARNING (NOTEs are printed for the record).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
R CMD build --no-build-vignettes "$root" >build.log 2>&1 || { cat build.log; exit 1; }
tarball=$(ls wrenfold_*.tar.gz)
status=0
_R_CHECK_CRAN_INCOMING_REMOTE_=false _R_CHECK_FORCE_SUGGESTS_=false \
  R CMD check --as-cran --no-manual "$tarball" >check.log 2>&1 || status=$?
log=wrenfold.Rcheck/00check.log
grep -E "^Status:" "$log" || true
if [ "$status" -ne 0 ] || grep -qE "^\* .*\.\.\. (ERROR|WARNING)" "$log"; then
  cat "$log"
  [ -f wrenfold.Rcheck/tests/testthat.Rout.fail ] && tail -50 wrenfold.Rcheck/tests/testthat.Rout.fail
  exit 1
fi
grep -E -A3 "\.\.\. NOTE" "$log" || true
