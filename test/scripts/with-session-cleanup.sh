#!/usr/bin/env bash
# Runs the session script outside any session and checks that no keyring daemon it started outlives it, and that
# the command's exit status comes through. The daemon inherits a mark from this environment, so it can be
# found after the session's bus is gone.
set -u
script="$1"
unset HVX_IN_SESSION DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL
fail=0
daemons_of() {
  for pid in $(pgrep -x gnome-keyring-d); do
    case "$(ps -o stat= -p "$pid" 2>/dev/null)" in ""|Z*) continue ;; esac
    tr "\0" "\n" < "/proc/$pid/environ" 2>/dev/null | grep -qxF "HVX_SESSION_MARK=$1" && echo "$pid"
  done
}
for status in 0 3; do
  mark="$$-$status-$RANDOM"
  HVX_SESSION_MARK="$mark" "$script" sh -c "exit $status"
  got=$?
  if [ "$got" != "$status" ]; then echo "exit status $got, expected $status"; fail=1; fi
  left=""
  for _ in $(seq 50); do
    left=$(daemons_of "$mark")
    [ -z "$left" ] && break
    sleep 0.1
  done
  if [ -n "$left" ]; then
    echo "keyring daemon $left outlived the session"
    kill $left 2>/dev/null
    fail=1
  fi
done
[ "$fail" = 0 ] && echo "with-session: nothing left behind"
exit "$fail"
