#!/usr/bin/env bash
# The device library's rooms stand on floors: each includes only its own folder and the rooms
# beneath it, so no loop between rooms can come back. A row: room, then the rooms it may include.
set -euo pipefail
device="$(cd "$(dirname "$0")/../.." && pwd)/device"
rows=(
  "crypto:"
  "board:"
  "link:board crypto"
  "system:link board"
  "cards:link system"
  "pinpad:link"
  "printer:link board"
  "display:link"
  "mpos:link pinpad system"
  "load:link system"
  "serial:link"
  "finger:link board"
  "init:link board system load printer"
  "jni:*"
)
status=0
for row in "${rows[@]}"; do
  room=${row%%:*}
  allowed=" $room ${row#*:} "
  [ "$allowed" = " $room * " ] && continue
  while IFS= read -r line; do
    file=${line%%:*}
    target=$(sed -E 's/.*#include "([a-z_]+)\/.*/\1/' <<<"$line")
    case "$target" in common | platform | tarvix) continue ;; esac
    [ -d "$device/$target" ] || continue
    if [[ "$allowed" != *" $target "* ]]; then
      echo "${file#"$device"/} includes $target/: $room/ stands beneath it"
      status=1
    fi
  done < <(grep -rHE '^#include "[a-z_]+/' "$device/$room" || true)
done
for dir in "$device"/*/; do
  room=$(basename "$dir")
  printf '%s\n' "${rows[@]}" | grep -q "^$room:" || { echo "device/$room/ has no row"; status=1; }
done
exit $status
