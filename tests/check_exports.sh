#!/usr/bin/env bash
# Fails when a library exports a defined symbol that is not one of the system's
# names (the patterns of tests/exports/*.txt) or any C++ symbol.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
patterns=$(mktemp)
trap 'rm -f "$patterns"' EXIT
grep -h -v -E '^\s*(#|$)' "$here"/exports/*.txt > "$patterns"
status=0
for lib in "$@"; do
  names=$(nm -D --defined-only "$lib" | awk '{print $3}')
  bad=$(echo "$names" | grep -v -E -f "$patterns" || true)
  if [ -n "$bad" ]; then
    echo "$lib exports names that are not the system's:"; echo "$bad"; status=1
  fi
  cxx=$(echo "$names" | grep -E '^_Z' || true)
  if [ -n "$cxx" ]; then
    echo "$lib exports C++ symbols:"; echo "$cxx"; status=1
  fi
done
exit $status
