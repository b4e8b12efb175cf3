#!/usr/bin/env bash
# Compiler launcher of the test program that makes a precompiled header:
#   TrovPchSum.sh <source dir> <compile command...>
# After making the header this writes <pch>.sum, a checksum of what it holds (the compile command and
# the preprocessed header, the source folder left out), which the compiler cache hashes instead of the
# header into every object built with it (its pch_external_checksum setting). Clang's .pch records the
# absolute paths of its headers, so it differs in every clone and no object built with it would be shared
# between clones; GCC's .gch is 100 MB, read whole for every object otherwise. Other compiles just run.
set -euo pipefail
root=$1
shift

pch=""
makes=false
for arg in "$@"; do
  [[ $arg == c++-header ]] && makes=true
done
if ! $makes; then
  exec "$@"
fi

# The preprocessing command: the same compile without the cache, the .pch output and the dependency file.
command=("$@")
[[ ${command[0]} == *ccache ]] && command=("${command[@]:1}")
# The cache may be told to run another compiler than the one the command names.
[ -n "${CCACHE_COMPILER:-}" ] && command[0]=$CCACHE_COMPILER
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

# A failed or interrupted compile leaves no checksum of an older header behind. Nor is the older header
# read while the new one is made: given the header to include, Clang's driver takes a precompiled one
# beside it instead.
rm -f "$pch.sum" "$pch"
"$@"
root_pattern=$(printf '%s' "$root" | sed 's/[][\.*^$|]/\\&/g')
{
  "${command[0]}" --version
  printf '%s\n' "${command[@]}"
  "${preprocess[@]}" -E -dD -o -
} | sed "s|$root_pattern|@|g" | sha256sum >"$pch.sum.tmp"
mv "$pch.sum.tmp" "$pch.sum"
