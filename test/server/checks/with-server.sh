#!/bin/sh
# Runs a command against a fresh test server: HVX_SERVER_URL, HVX_SERVER_ROOT and HVX_PERSONAL_URL
# are set for it; the server is stopped afterwards and the command's status returned.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
base="${HVX_TEST_TMP:-${TMPDIR:-/tmp}}"
mkdir -p "$base"
work="$(mktemp -d "$base/testserver-XXXXXX")"
fifo="$work/out"
mkfifo "$fifo"
"$here/../run" --root "$work/root" --port 0 >"$fifo" &
pid=$!
cleanup() {
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
read -r line <"$fifo"
# Keep draining the server's output so that it never blocks on a full pipe.
cat "$fifo" >/dev/null &
case "$line" in
listening\ *) ;;
*) echo "with-server: server did not start: $line" >&2; exit 1 ;;
esac
HVX_SERVER_URL="${line#listening }"
HVX_SERVER_ROOT="$work/root"
HVX_PERSONAL_URL="${HVX_SERVER_URL}dav/spaces/1284d238-aa92-42ce-bdc4-0b0000009157\$4c510ada-c86b-4815-8820-42cdf82c3d51/"
HVX_WORK="$work"
export HVX_SERVER_URL HVX_SERVER_ROOT HVX_PERSONAL_URL HVX_WORK
set +e
"$@"
status=$?
set -e
exit $status
