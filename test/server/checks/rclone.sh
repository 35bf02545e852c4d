#!/bin/sh
# An independent WebDAV client copies a tree into the personal space and back; both copies and the
# server's plain folder must equal the original.
set -eu
tree="$HVX_WORK/tree"
mkdir -p "$tree/docs/deep/deeper" "$tree/empty dir" "$tree/Ünïcödé ✓"
printf 'hello\n' >"$tree/hello.txt"
: >"$tree/empty.txt"
head -c 3000000 /dev/urandom >"$tree/docs/random.bin"
printf 'a b c' >"$tree/docs/deep/deeper/with space & plus+.txt"
printf 'x' >"$tree/Ünïcödé ✓/naïve.txt"
printf '%%25 and #' >"$tree/docs/percent%25#hash.txt"

export RCLONE_CONFIG="$HVX_WORK/rclone.conf"
: >"$RCLONE_CONFIG"
export RCLONE_CONFIG_TS_TYPE=webdav RCLONE_CONFIG_TS_VENDOR=other
export RCLONE_CONFIG_TS_URL="$HVX_PERSONAL_URL" RCLONE_CONFIG_TS_USER=alice
RCLONE_CONFIG_TS_PASS="$(rclone obscure alice-token)"
export RCLONE_CONFIG_TS_PASS

rclone copy --create-empty-src-dirs "$tree" ts:copy
rclone copy --create-empty-src-dirs ts:copy "$HVX_WORK/back"
diff -r "$tree" "$HVX_WORK/back"
diff -r "$tree" "$HVX_SERVER_ROOT/alice/copy"
echo "rclone round trip: ok"
