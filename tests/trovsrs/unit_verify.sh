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
# A search server must read what its users search: no sandbox setting may hide a folder from it.
hiding=$(grep -E '^(PrivateTmp|ProtectHome|InaccessiblePaths|TemporaryFileSystem|PrivateDevices)=' "$unit" |
  grep -vE '=(no|false|off|0|read-only)$' || true)
if [ -n "$hiding" ]; then
  echo "$unit hides folders from searches: $hiding"
  exit 1
fi
# The configuration and folder exits (104-108, 110, 111) cannot succeed again without a change: not retried.
prevent=" $(sed -n 's/^RestartPreventExitStatus=//p' "$unit") "
for code in 104 105 106 107 108 110 111; do
  case $prevent in *" $code "*) ;; *) echo "$unit retries exit status $code"; exit 1 ;; esac
done
