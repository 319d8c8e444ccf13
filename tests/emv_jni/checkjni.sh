#!/usr/bin/env bash
# Runs the kernel bridge's JVM tests with the JVM's JNI checks on; fails on any JNI warning as well
# as on a failed test (CheckJNI only prints most misuse, such as a call with an exception pending).
set -uo pipefail
java=$1 console=$2 build=$3
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$java" -Xcheck:jni -Djava.library.path="$build/lib" -jar "$console" --disable-banner --details=summary \
  --fail-if-no-tests --class-path "$build/java/tarvix-sdk.jar:$build/java/tarvix-sdk-tests.jar" \
  --scan-class-path "$build/java/tarvix-sdk-tests.jar" --include-package com.pos.sdk.emv --exclude-classname='.*OwnJvmTest' > "$out" 2>&1
rc=$?
cat "$out"
if grep -q "WARNING in native method" "$out"; then
  echo "JNI warnings above"; exit 1
fi
exit $rc
