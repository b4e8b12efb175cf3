#!/usr/bin/env bash
# Runs the search engine's driver (trovfind), bfs, fdfind and GNU find side by side on the same queries
# over a generated tree, checks that all of them count the same matches, then times them together
# with hyperfine (warm cache: warm-up runs first). A second section searches file content against
# ripgrep (rg -l) on a tree of real text, checking that both list the same files.
#
#   bench/compare.sh [build-dir] [tree-dir] [text-tree-dir]
#
# build-dir defaults to "build"; tree-dir to $TROV_BENCH_TREE or $TMPDIR/trovix-benchtree. The tree
# (1,000,000 files in 27,000 directories, sparse) is generated once and reused while its stamp file
# matches. The text tree (text-tree-dir, default $TROV_TEXT_TREE or $TMPDIR/trovix-texttree) is a copy
# of /usr/include and /usr/share/doc without symbolic links, made once. RUNS (default 10) sets
# hyperfine's run count; TROV_BENCH_OUT a folder for the markdown tables (default: a new temporary
# folder); SECTIONS (default "names content") which sections run; QUERIES (default "name name-2 facts
# facts-2 size") which queries the names section runs. SECTIONS=empty times trovix itself, the whole
# program, searching an empty folder against bfs and find: what a small search costs besides its walk.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
tree=${2:-${TROV_BENCH_TREE:-${TMPDIR:-/tmp}/trovix-benchtree}}
texttree=${3:-${TROV_TEXT_TREE:-${TMPDIR:-/tmp}/trovix-texttree}}
sections=${SECTIONS:-names content}
runs=${RUNS:-10}
files=${TREE_FILES:-1000000}
dirs=${TREE_DIRS:-27000}
bin=$build/bin

# The finders come from Debian; install what is missing.
need=()
for p in bfs fd-find ripgrep hyperfine; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${need[@]}"
fi

for tool in "$bin/trovfind" "$bin/gentree"; do
  [ -x "$tool" ] || { echo "compare.sh: $tool missing; build first (scripts/build $build)" >&2; exit 1; }
done

names_section() {
  stamp="$tree.stamp"
  want="files=$files dirs=$dirs seed=1"
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
    if [ -e "$tree" ]; then
      echo "compare.sh: $tree exists but was not made with '$want'; remove it first" >&2
      exit 1
    fi
    echo "Generating $tree ($want) ..."
    "$bin/gentree" "$tree" --files "$files" --dirs "$dirs" --seed 1
    echo "$want" > "$stamp"
  fi

  tq=$(printf '%q' "$tree")

  # name: files whose name matches *.log in any letter case; size: files over 1 MiB.
  # (fd's "mi" is 1024*1024; find and bfs round up to whole MiB, so +1M means over 1 MiB. The generated
  # tree holds no file of exactly 1 MiB, where "over" and "at least" would differ.)
  # facts: the name query with bfs printing what every result of the engine holds (size, modification and
  # change times), so that both stat every match. The "-2" queries run both on two processors with two
  # threads: a small server. (bfs before 3.0 has no -j and walks on one thread anyway.)
  local two=0,1
  [ "$(nproc)" -lt 2 ] && two=0
  local bfs2="bfs"
  bfs -j2 -quit . >/dev/null 2>&1 && bfs2="bfs -j2"
  local facts="-printf '%s %T@ %C@ %p\\n'"
  declare -A queries
  queries[name]="$bin/trovfind $tq -name '*.log'|bfs $tq -type f -iname '*.log'|fdfind -HI -t f -i -g '*.log' $tq|find $tq -type f -iname '*.log'"
  queries[name-2]="taskset -c $two $bin/trovfind $tq -name '*.log' -scanners 2|taskset -c $two $bfs2 $tq -type f -iname '*.log'"
  queries[facts]="$bin/trovfind $tq -name '*.log'|bfs $tq -type f -iname '*.log' $facts"
  queries[facts-2]="taskset -c $two $bin/trovfind $tq -name '*.log' -scanners 2|taskset -c $two $bfs2 $tq -type f -iname '*.log' $facts"
  queries[size]="$bin/trovfind $tq -size +1M|bfs $tq -type f -size +1M|fdfind -HI -t f -S +1mi . $tq|find $tq -type f -size +1M"

  for q in ${QUERIES:-name name-2 facts facts-2 size}; do
    IFS='|' read -r -a cmds <<< "${queries[$q]}"
    echo
    echo "== $q query"
    counts=()
    for c in "${cmds[@]}"; do
      if [[ $c == *"$bin/trovfind "* ]]; then
        n=$(eval "$c" 2>/dev/null | sed -n 's/^matches: //p')
      else
        n=$(eval "$c" | wc -l)
      fi
      counts+=("$n")
      printf '  %8s  %s\n' "$n" "$c"
    done
    for n in "${counts[@]}"; do
      if [ "$n" != "${counts[0]}" ]; then
        echo "compare.sh: the finders disagree on the $q query" >&2
        status=1
      fi
    done
    hyperfine --warmup 2 --runs "$runs" --style basic --export-markdown "$out/$q.md" \
      --export-json "$out/$q.json" "${cmds[@]}"
    cat "$out/$q.md"
    medians "$out/$q.json"
  done
}

# Content: files whose bytes hold a literal, the same literal in any ASCII letter case, or a regular
# expression. ripgrep searches the same files with -uu (no ignore files, hidden files too) and -a (binary
# files as text, with no stop at a NUL byte); --no-config keeps a user's configuration out. The tree
# holds no symbolic link, which neither tool would follow. The expression uses no class that differs
# between the two engines (ASCII letters and blanks, no line end crossed).
content_section() {
  local stamp="$texttree.stamp" want="copy of /usr/include /usr/share/doc, no links"
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
    if [ -e "$texttree" ]; then
      echo "compare.sh: $texttree exists but was not made as '$want'; remove it first" >&2
      exit 1
    fi
    echo "Copying the text tree to $texttree ..."
    mkdir -p "$texttree"
    cp -r /usr/include /usr/share/doc "$texttree"/
    find "$texttree" -type l -delete
    echo "$want" > "$stamp"
  fi
  local files bytes
  files=$(find "$texttree" -type f | wc -l)
  bytes=$(du -sb "$texttree" | cut -f1)
  echo
  echo "== content queries on $texttree: $files files, $((bytes / 1048576)) MiB"
  local xq rg
  xq=$(printf '%q' "$texttree")
  rg="rg --no-config -l -uu -a"
  declare -A content
  content[literal]="$bin/trovfind $xq -print -text namespace|$rg -F namespace $xq"
  content[caseless]="$bin/trovfind $xq -print -itext NameSpace|$rg -i -F NameSpace $xq"
  content[regex]="$bin/trovfind $xq -print -text-regex 'name[a-z]+ +std'|$rg -i 'name[a-z]+ +std' $xq"
  local q
  for q in literal caseless regex; do
    IFS='|' read -r -a cmds <<< "${content[$q]}"
    echo
    echo "== content: $q"
    eval "${cmds[0]}" 2>/dev/null | sort > "$out/$q.trovfind"
    eval "${cmds[1]}" | sort > "$out/$q.rg"
    printf '  %8s  %s\n' "$(wc -l < "$out/$q.trovfind")" "${cmds[0]}" "$(wc -l < "$out/$q.rg")" "${cmds[1]}"
    if ! cmp -s "$out/$q.trovfind" "$out/$q.rg"; then
      echo "compare.sh: trovfind and rg list different files for the $q query:" >&2
      diff "$out/$q.trovfind" "$out/$q.rg" | head -20 >&2
      status=1
    fi
    hyperfine --warmup 2 --runs "$runs" --style basic --export-markdown "$out/$q.md" \
      --export-json "$out/$q.json" "${cmds[@]}"
    cat "$out/$q.md"
    medians "$out/$q.json"
  done
}

# An empty folder: what the whole trovix program costs around a walk (reading its configuration, starting
# and ending the search, printing), which every small search pays, against bfs and find on the same
# folder. trovix runs with a user configuration of its own, written by the warm-up runs.
empty_section() {
  [ -x "$bin/trovix" ] || { echo "compare.sh: $bin/trovix missing; build first (scripts/build $build)" >&2; exit 1; }
  local empty home eq hq
  empty=$(mktemp -d)
  home=$(mktemp -d)
  eq=$(printf '%q' "$empty")
  hq=$(printf '%q' "$home")
  echo
  echo "== an empty folder"
  cmds=("XDG_CONFIG_HOME=$hq $bin/trovix -search '*' -dir $eq" "bfs $eq -name '*'" "find $eq -name '*'")
  hyperfine --warmup 3 --runs "$runs" --style basic --export-markdown "$out/empty.md" \
    --export-json "$out/empty.json" "${cmds[@]}"
  cat "$out/empty.md"
  medians "$out/empty.json"
  rm -rf "$empty" "$home"
}

# The medians, which one slow run on a shared machine does not move.
medians() {
  /usr/bin/python3 -c 'import json,sys
for r in json.load(open(sys.argv[1]))["results"]:
    print("  median %8.1f ms  %s" % (r["median"] * 1000, r["command"]))' "$1"
}

out=${TROV_BENCH_OUT:-$(mktemp -d)}
mkdir -p "$out"
status=0
echo "Processors: $(nproc)  Load: $(cut -d' ' -f1-3 /proc/loadavg)"
for section in $sections; do
  case $section in
  names) names_section ;;
  content) content_section ;;
  empty) empty_section ;;
  *) echo "compare.sh: unknown section $section" >&2; exit 2 ;;
  esac
done
echo
echo "Tables in $out"
exit $status
