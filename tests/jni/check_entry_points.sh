#!/usr/bin/env bash
# Fails when an entry point listed in tests/exports/jni.txt is not exported by the library.
set -euo pipefail
list=$1
lib=$2
names=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort -u)
missing=$(grep -E '^\^Java_' "$list" | sed -e 's/^\^//' -e 's/\$$//' | sort -u | comm -23 - <(echo "$names"))
if [ -n "$missing" ]; then
  echo "$lib lacks these entry points:"; echo "$missing"; exit 1
fi
echo "$(grep -cE '^\^Java_' "$list") entry points exported"
