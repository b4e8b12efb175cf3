#!/bin/sh
# Installs the build tree into a private prefix and runs the installed programs from there: each finds
# its libraries and files beside it (lib/, share/trovix), not in the build tree.
# Usage: install_check.sh CMAKE BUILD_DIR
set -eu
cmake=$1
build=$2
tests=$(cd "$(dirname "$0")" && pwd)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
# What the prefix holds works there: the service unit names the program installed under it, and the PAM
# file, which PAM reads from /etc/pam.d only, comes with the product's data to be copied there.
unit=$prefix/lib/systemd/system/trovsrs.service
grep -q "^ExecStart=$prefix/sbin/trovsrs " "$unit" || { echo "$unit does not start $prefix/sbin/trovsrs" >&2; exit 1; }
test -f "$prefix/share/trovix/pam.d/trovsrs"
test ! -e "$prefix/etc/pam.d/trovsrs"
# Run with nothing of the build tree in reach.
cd /
"$prefix/bin/trovix" -v | grep -q "Trovix Version"
"$prefix/sbin/trovsrs" -help >/dev/null
if [ -x "$prefix/bin/trovsrc" ]; then
  QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$prefix/config XDG_RUNTIME_DIR=$prefix \
    "$prefix/bin/trovsrc" -screenshot "$prefix/shot.png" >/dev/null 2>&1 </dev/null
  test -s "$prefix/shot.png"
  # The viewer of report files and their type, as the README says.
  grep -q "^MimeType=application/x-trovix-report;" "$prefix/share/applications/trovsrc-viewer.desktop"
  grep -q 'type="application/x-trovix-report"' "$prefix/share/mime/packages/trovix-report.xml"
fi
# The installed server's web files are its own, not the source tree's.
/usr/bin/python3 "$tests/install_web_check.py" "$prefix" "$(dirname "$tests")"
echo "installed programs run from $prefix"
