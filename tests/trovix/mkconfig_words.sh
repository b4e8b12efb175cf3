#!/bin/sh
# trovix-mkconfig's words: -h and --help print the usage and write nothing, an unknown option or a
# product id that is no number is refused and writes nothing, a path (a bare name too: in the current
# folder) writes the configuration.
# Usage: mkconfig_words.sh <trovix-mkconfig>
set -u
tool=$1
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
fail() { echo "FAIL: $*"; ls -A "$dir"; exit 1; }
for word in -h --help; do
  out=$("$tool" "$word" 2>err) || fail "$word exits $?"
  case $out in usage:*) ;; *) fail "$word prints no usage: $out $(cat err)" ;; esac
  rm -f err
  [ -z "$(ls -A)" ] || fail "$word wrote a file"
done
for words in "--bogus" "-x out.cfg" "out.cfg --help" "out.cfg twelve" "out.cfg 1 2"; do
  # shellcheck disable=SC2086
  "$tool" $words >/dev/null 2>err && fail "$words is accepted"
  grep -q '^usage:' err || fail "$words: no usage on standard error: $(cat err)"
  rm -f err
  [ -z "$(ls -A)" ] || fail "$words wrote a file"
done
"$tool" "$dir/out.cfg" 129 || fail "a path and a product id are refused"
[ -s out.cfg ] || fail "no configuration written"
# A name without a folder is a file of the current folder, as for any path (the system's folder is
# pointed here too, so that a wrong answer cannot write outside the test's folder).
mkdir etc || exit 1
TROVIX_CONFIG_DIR="$dir/etc" "$tool" bare.cfg || fail "a bare name is refused"
[ -s bare.cfg ] || fail "a bare name is not written in the current folder"
[ -z "$(ls -A etc)" ] || fail "a bare name was written in the configuration folder"
echo ok
