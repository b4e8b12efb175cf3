#!/usr/bin/env bash
# Times the file operations of the product platform (bench/tools/trovfileop) beside the usual tools on
# the same trees, with hyperfine (the trees are remade before every run, outside the timing):
#   delete  100,000 small files in 100 folders        trovfileop delete   vs  rm -rf
#   copy    10,000 small files in 100 folders         trovfileop copy     vs  cp -a
#   copy    one 1 GiB file                            trovfileop copy     vs  cp -a
#   archive 10,000 small files into one ZIP           trovfileop zip      vs  bsdtar --format zip
#   copy data of one 1 GiB file                       trovcopydata: copy_file_range (what the copy
#                                                     does), a read/write loop (its fallback) and the
#                                                     copy stream with 1 and 4 writers
# The archive of trovfileop is also read back and checked before it gets its name (part of its time).
#
#   bench/fileops.sh [build-dir] [work-dir]
#
# build-dir defaults to "build"; work-dir to $TMPDIR/trovix-fileops (it needs about 2.5 GB). RUNS
# (default 5) sets hyperfine's run count; TROV_BENCH_OUT a folder for the markdown tables.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
work=${2:-${TMPDIR:-/tmp}/trovix-fileops}
runs=${RUNS:-5}
out=${TROV_BENCH_OUT:-$(mktemp -d)}
mkdir -p "$out"
tool=$build/bin/trovfileop
copydata=$build/bin/trovcopydata

need=()
for p in hyperfine libarchive-tools; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${need[@]}"
fi
[ -x "$tool" ] || { echo "fileops.sh: $tool missing; build first (scripts/build $build)" >&2; exit 1; }

mkdir -p "$work"
work=$(cd "$work" && pwd)
tool=$(cd "$(dirname "$tool")" && pwd)/$(basename "$tool")
[ -x "$copydata" ] || { echo "fileops.sh: $copydata missing; build first (scripts/build $build)" >&2; exit 1; }
copydata=$(cd "$(dirname "$copydata")" && pwd)/$(basename "$copydata")

# A tree of N small files (100 to 4,000 bytes of text) in 100 folders, made once.
make_tree() {
  local dir=$1 files=$2
  [ -f "$dir.stamp" ] && [ "$(cat "$dir.stamp")" = "$files" ] && return
  rm -rf "$dir"
  /usr/bin/python3 - "$dir" "$files" <<'PY'
import os, random, sys
root, n = sys.argv[1], int(sys.argv[2])
rnd = random.Random(1)
for d in range(100):
    os.makedirs(f"{root}/d{d:03}", exist_ok=True)
words = [b"alpha ", b"beta ", b"gamma ", b"delta ", b"found ", b"file "]
for i in range(n):
    size = rnd.randint(100, 4000)
    data = b"".join(rnd.choice(words) for _ in range(size // 6))
    with open(f"{root}/d{i % 100:03}/f{i:06}.txt", "wb") as f:
        f.write(data)
PY
  echo "$files" > "$dir.stamp"
}

make_tree "$work/t100k" 100000
make_tree "$work/t10k" 10000
if [ ! -f "$work/big/big.bin" ]; then
  mkdir -p "$work/big"
  head -c $((1024 * 1024 * 1024)) /dev/urandom > "$work/big/big.bin.tmp"
  mv "$work/big/big.bin.tmp" "$work/big/big.bin"
fi
sync

w=$(printf '%q' "$work")
t=$(printf '%q' "$tool")

echo "== delete 100,000 files"
hyperfine -N --runs "$runs" --export-markdown "$out/delete.md" \
  --prepare "sh -c 'rm -rf $w/victim && cp -a $w/t100k $w/victim && sync'" \
  -n "rm -rf" "rm -rf $w/victim" \
  -n "trovfileop delete" "$t delete $w/victim"

echo "== copy 10,000 small files"
hyperfine -N --runs "$runs" --export-markdown "$out/copy-small.md" \
  --prepare "sh -c 'rm -rf $w/dest && mkdir $w/dest && sync'" \
  -n "cp -a" "cp -a $w/t10k $w/dest/" \
  -n "trovfileop copy" "$t copy $w/dest $w/t10k"

echo "== copy one 1 GiB file"
hyperfine -N --runs "$runs" --export-markdown "$out/copy-big.md" \
  --prepare "sh -c 'rm -rf $w/dest && mkdir $w/dest && sync'" \
  -n "cp -a" "cp -a $w/big/big.bin $w/dest/" \
  -n "trovfileop copy" "$t copy $w/dest $w/big/big.bin"

echo "== archive 10,000 small files"
hyperfine -N --runs "$runs" --export-markdown "$out/zip.md" \
  --prepare "sh -c 'rm -rf $w/dest && mkdir $w/dest'" \
  -n "bsdtar --format zip" "bsdtar --format zip -cf $w/dest/out.zip -C $w t10k" \
  -n "trovfileop zip" "$t zip $w/dest out.zip $w/t10k"
c=$(printf '%q' "$copydata")
echo "== copy data of one 1 GiB file"
hyperfine -N --runs "$runs" --export-markdown "$out/copy-data.md" \
  --prepare "sh -c 'rm -f $w/big/out.bin && sync'" \
  -n "copy_file_range" "$c kernel $w/big/big.bin $w/big/out.bin" \
  -n "read/write loop" "$c loop $w/big/big.bin $w/big/out.bin" \
  -n "copy stream, 1 writer" "$c stream 1 $w/big/big.bin $w/big/out.bin" \
  -n "copy stream, 4 writers" "$c stream 4 $w/big/big.bin $w/big/out.bin"
rm -rf "$work/dest" "$work/victim" "$work/big/out.bin"
echo "Tables in $out"
