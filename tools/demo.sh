#!/usr/bin/env bash
# The demo: the built tools against the virtual secure processor.
set -euo pipefail
BUILD=${1:-build}

# The virtual SP on a pty, reached as $TARVIX_SYSROOT/dev/ttyMT1.
SYSROOT=$(mktemp -d /tmp/tarvix-demo-XXXXXX)
SIM_OUT="$SYSROOT/spsim.out"
"$BUILD/bin/tarvix-spsim" --sysroot "$SYSROOT" >"$SIM_OUT" 2>&1 &
SIM_PID=$!
cleanup() { kill "$SIM_PID" 2>/dev/null || true; wait "$SIM_PID" 2>/dev/null || true; rm -rf "$SYSROOT"; }
trap cleanup EXIT
for _ in $(seq 1 100); do grep -q '^ready' "$SIM_OUT" 2>/dev/null && break; sleep 0.05; done
echo "== virtual SP: $(head -n1 "$SIM_OUT")"

TARVIX_SYSROOT="$SYSROOT" "$BUILD/bin/tarvix" demo
