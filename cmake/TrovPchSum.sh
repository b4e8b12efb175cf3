#!/usr/bin/env bash
# Compiler launcher of the test program that makes Clang's precompiled header:
#   TrovPchSum.sh <source dir> <compile command...>
# Clang's .pch records the absolute paths of its headers, so it differs in every clone and the compiler
# cache, which hashes it into every object built with it, would share none of them between clones. After
# making the .pch this writes <pch>.sum, a checksum of what the header holds (the compile command and
# the preprocessed header, the source folder left out), which the cache hashes instead of the .pch
# (its pch_external_checksum setting). Other compiles of the program just run.
set -euo pipefail
root=$1
shift

pch=""
emits=false
for arg in "$@"; do
  [ "$arg" = -emit-pch ] && emits=true
done
if ! $emits; then
  exec "$@"
fi

# The preprocessing command: the same compile without the cache, the .pch output and the dependency file.
command=("$@")
[[ ${command[0]} == *ccache ]] && command=("${command[@]:1}")
preprocess=()
i=0
while [ $i -lt ${#command[@]} ]; do
  arg=${command[$i]}
  case $arg in
    -o) pch=${command[$((i + 1))]}; i=$((i + 2)); continue ;;
    -MF | -MT) i=$((i + 2)); continue ;;
    -MD | -c) ;;
    -Xclang)
      case ${command[$((i + 1))]} in
        -emit-pch | -fno-pch-timestamp) i=$((i + 2)); continue ;;
      esac
      preprocess+=("$arg") ;;
    *) preprocess+=("$arg") ;;
  esac
  i=$((i + 1))
done
[ -n "$pch" ] || { echo "TrovPchSum.sh: no -o in the precompiled header's command" >&2; exit 2; }

# A failed or interrupted compile leaves no checksum of an older header behind.
rm -f "$pch.sum"
"$@"
root_pattern=$(printf '%s' "$root" | sed 's/[][\.*^$|]/\\&/g')
{
  "${command[0]}" --version
  printf '%s\n' "${command[@]}"
  "${preprocess[@]}" -E -dD -o -
} | sed "s|$root_pattern|@|g" | sha256sum >"$pch.sum.tmp"
mv "$pch.sum.tmp" "$pch.sum"
