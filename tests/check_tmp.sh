#!/usr/bin/env bash
# prepare DIR: an empty DIR for the tests' temporary folders. check DIR: fails, naming them, when
# anything was left in it.
set -euo pipefail
case "$1" in
  prepare) rm -rf "$2"; mkdir -p "$2" ;;
  check)
    left=$(find "$2" -mindepth 1 -maxdepth 1 2>/dev/null | sort)
    if [ -n "$left" ]; then
      echo "temporary folders left behind in $2:"
      echo "$left" | sed 's/^/  /'
      exit 1
    fi ;;
  *) echo "usage: check_tmp.sh prepare|check DIR" >&2; exit 2 ;;
esac
