#!/bin/sh
# The WebDAV suites "basic" and "copymove" of litmus against the personal space.
set -eu
cd "$HVX_WORK"
out="$(TESTS="basic copymove" litmus "$HVX_PERSONAL_URL" alice alice-token 2>&1)" || { echo "$out"; exit 1; }
echo "$out"
# litmus exits 0 even when single tests fail in some versions; count the failures ourselves.
if echo "$out" | grep -q "FAIL"; then
    exit 1
fi
echo "$out" | grep -q "summary for \`basic': of .* 0 failed" && echo "$out" | grep -q "summary for \`copymove': of .* 0 failed"
