#!/bin/sh
# Usage: exported-symbols.sh GUI_LIBRARY SYNC_LIBRARY
# Fails when a symbol that both shared libraries define and export is a strong definition (code or data).
# Weak and unique definitions (inline functions, template instances) may be in both; the linker's own
# markers are in every library.
set -eu
gui="$1"
sync="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

strong() {
    nm -D --defined-only "$1" | awk '$2 ~ /^[TDBRG]$/ { print $3 }' \
        | grep -v -x -e __bss_start -e _edata -e _end -e _init -e _fini | sort -u
}

strong "$gui" > "$work/gui"
strong "$sync" > "$work/sync"

# The dump itself must work: the GUI library exports its account manager.
if ! grep -q -x '_ZN3HVX14AccountManager8instanceEv' "$work/gui"; then
    echo "no exported symbols read from $gui" >&2
    exit 1
fi

comm -12 "$work/gui" "$work/sync" > "$work/both"
if [ -s "$work/both" ]; then
    echo "symbols exported by both libraries:" >&2
    c++filt < "$work/both" >&2
    exit 1
fi
echo "$(wc -l < "$work/gui") symbols of the GUI library, none also in the sync library"
