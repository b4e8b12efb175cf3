#!/usr/bin/env bash
# Times the search engine walking an SMB share on loopback beside smbclient listing the same share
# recursively and the engine walking the folder behind it locally. Checks that all three count the same
# files, then times them with hyperfine (warm: warm-up runs first).
#
#   bench/share.sh [build-dir]
#
# Needs root (smbd serves the share as its guest account) and Debian's samba, smbclient and hyperfine.
# The tree (FILES files, default 10000, in DIRS folders, default 300) and smbd's configuration and state
# live in a private temporary folder, removed at the end with smbd and every helper it started. RUNS
# (default 10) sets hyperfine's run count; TROV_BENCH_OUT a folder for the markdown table;
# TROV_BENCH_BEFORE a folder with an earlier build's trovfind-smb, timed beside this one in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
files=${FILES:-10000}
dirs=${DIRS:-300}
runs=${RUNS:-10}
bin=$build/bin

for tool in "$bin/trovfind" "$bin/trovfind-smb" "$bin/gentree"; do
  [ -x "$tool" ] || { echo "share.sh: $tool missing; build first (scripts/build $build)" >&2; exit 1; }
done
for tool in /usr/sbin/smbd smbclient hyperfine; do
  command -v "$tool" >/dev/null || { echo "share.sh: $tool missing (scripts/deps)" >&2; exit 1; }
done
[ "$(id -u)" -eq 0 ] || { echo "share.sh: smbd needs root here" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/trovix-sharebench-XXXXXX")
chmod 0755 "$work"
conf=$work/smb.conf
smbd_pid=
cleanup() {
  [ -n "$smbd_pid" ] && kill "$smbd_pid" 2>/dev/null && wait "$smbd_pid" 2>/dev/null || true
  # Helpers smbd started outlive it; they carry the private configuration on their command line.
  for pid in $(pgrep -f -- "$conf" || true); do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

tree=$work/tree
echo "Generating $tree ($files files, $dirs folders) ..."
"$bin/gentree" "$tree" --files "$files" --dirs "$dirs" --seed 1 >/dev/null
chmod -R a+rX "$tree"
mkdir -p "$work"/{state,lock,pid,cache,private,ncalrpc,log}

port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat > "$conf" <<EOF
[global]
  netbios name = TROVBENCH
  server role = standalone server
  smb ports = $port
  interfaces = 127.0.0.1
  bind interfaces only = yes
  disable netbios = yes
  server min protocol = SMB2
  state directory = $work/state
  lock directory = $work/lock
  pid directory = $work/pid
  cache directory = $work/cache
  private dir = $work/private
  ncalrpc dir = $work/ncalrpc
  log file = $work/log/log.%m
  log level = 0
  map to guest = Bad User
  guest account = nobody
  load printers = no
  printing = bsd
  printcap name = /dev/null
  disable spoolss = yes
[bench]
  path = $tree
  guest ok = yes
  read only = yes
EOF
# A session of its own (smbd signals its process group when it ends).
setsid /usr/sbin/smbd -F --no-process-group -s "$conf" > "$work/log/smbd.out" 2>&1 &
smbd_pid=$!
for _ in $(seq 1 200); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done
(exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "share.sh: smbd did not start" >&2; exit 1; }

share=//127.0.0.1:$port/bench
engine_share="$(printf '%q' "$bin/trovfind-smb") $(printf '%q' "$share") -name '*'"
engine_local="$(printf '%q' "$bin/trovfind") $(printf '%q' "$tree") -name '*'"
lister="smbclient -N -p $port //127.0.0.1/bench -c 'recurse; ls'"
before=()
if [ -n "${TROV_BENCH_BEFORE:-}" ]; then
  before=(-n "engine, share (before)" "$(printf '%q' "$TROV_BENCH_BEFORE/trovfind-smb") $(printf '%q' "$share") -name '*'")
fi

# All three must see every file.
count_share=$(eval "$engine_share" 2>/dev/null | sed -n 's/^matches: //p')
count_local=$(eval "$engine_local" 2>/dev/null | sed -n 's/^matches: //p')
# smbclient's lines: name, attributes, size and a date ending in the year; folders carry a D.
count_lister=$(eval "$lister" 2>/dev/null |
  awk 'NF >= 7 && $NF ~ /^[0-9][0-9][0-9][0-9]$/ && $(NF-6) !~ /D/ { n++ } END { print n + 0 }')
count_find=$(find "$tree" -type f | wc -l)
echo "files: find $count_find, engine on the share $count_share, engine local $count_local, smbclient $count_lister"
if [ "$count_share" != "$count_find" ] || [ "$count_local" != "$count_find" ] || [ "$count_lister" != "$count_find" ]; then
  echo "share.sh: the counts differ" >&2
  exit 1
fi

out=${TROV_BENCH_OUT:-$(mktemp -d "${TMPDIR:-/tmp}/trovix-bench-XXXXXX")}
mkdir -p "$out"
hyperfine -N --warmup 3 --runs "$runs" --export-markdown "$out/share.md" \
  -n "engine, share" "$engine_share" \
  "${before[@]}" \
  -n "smbclient recurse ls" "$lister" \
  -n "engine, local folder" "$engine_local"
echo "Table: $out/share.md"
