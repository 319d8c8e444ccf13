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

# The example Java app on the same virtual terminal, initialised by sdkSysInit on a UART platform.
if [ -f "$BUILD/java/tarvix-sdk.jar" ] && command -v java >/dev/null; then
  echo "== Java example app (com.pos.example.DeviceInfo)"
  mkdir -p "$SYSROOT/system"
  echo "ro.qmr.platform.tag=qmrpt002" >"$SYSROOT/system/build.prop"
  TARVIX_SYSROOT="$SYSROOT" java -Djava.library.path="$BUILD/lib" -cp "$BUILD/java/tarvix-sdk.jar" \
    com.pos.example.DeviceInfo || echo "(the Java example needs the system family)"
fi
