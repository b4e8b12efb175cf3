#!/bin/sh
# systemd-analyze verify of the service unit whose program path names the built trovsrs: clean means no
# message at all (unknown keys are only warned about, with exit status 0).
unit=$1
if ! command -v systemd-analyze >/dev/null 2>&1; then
  echo "skipped: systemd-analyze is absent"
  exit 77
fi
out=$(systemd-analyze verify "$unit" 2>&1)
rc=$?
if [ "$rc" -ne 0 ] || [ -n "$out" ]; then
  printf '%s\n' "$out"
  echo "systemd-analyze verify $unit: exit status $rc"
  exit 1
fi
echo "systemd-analyze verify $unit: clean"
