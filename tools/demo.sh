#!/usr/bin/env bash
# The demo: the built tools against the virtual secure processor.
set -euo pipefail
BUILD=${1:-build}
exec "$BUILD/bin/tarvix" demo
