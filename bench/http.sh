#!/usr/bin/env bash
# The web layer under load: wrk on loopback against the toy server (bench/http_toy.cpp), a static file
# streamed from disk, the same file from the layer's memory and a page built line by line of the same
# size, 64 connections each from 64 loopback addresses (bench/loopback_sources.c: the server caps the
# connections of one address). Prints requests/s and the 99th percentile latency of each, with the
# core count and the load at the time.
#
#   bench/http.sh [build-dir]        DURATION (default 10s), SIZE (bytes, default 20000)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
duration=${DURATION:-10s}
size=${SIZE:-20000}
toy=$build/bin/http_toy
[ -x "$toy" ] || { echo "bench/http.sh: $toy is missing; build with TROV_BENCH=ON" >&2; exit 1; }
command -v wrk >/dev/null || { echo "bench/http.sh: wrk is missing; run scripts/deps" >&2; exit 1; }

work=$(mktemp -d)
fifo=$work/stdin
mkfifo "$fifo"
cleanup() {
  exec 3>&- 2>/dev/null || true
  [ -n "${pid:-}" ] && wait "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cc -shared -fPIC -O2 -o "$work/loopback_sources.so" bench/loopback_sources.c -ldl
# The static file: printable text of the page's size.
head -c "$size" /dev/urandom | base64 -w 100 | head -c "$size" >"$work/static.html"

"$toy" "$work/static.html" <"$fifo" >"$work/port" &
pid=$!
exec 3>"$fifo" # the server runs until this closes
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
port=$(head -n1 "$work/port")
[ -n "$port" ] || { echo "bench/http.sh: the toy server did not start" >&2; exit 1; }

bytes() { /usr/bin/python3 -c "import urllib.request,sys; print(len(urllib.request.urlopen(sys.argv[1]).read()))" "$1"; }
echo "cores: $(nproc); load before: $(cut -d' ' -f1-3 /proc/loadavg); duration $duration, 64 connections, 4 wrk threads"
printf '%-8s %9s %12s %10s\n' target bytes requests/s p99
for target in static cached page; do
  url=http://127.0.0.1:$port/$target
  size_now=$(bytes "$url")
  out=$(LD_PRELOAD="$work/loopback_sources.so" wrk -t4 -c64 -d"$duration" --latency "$url")
  rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
  p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
  errors=$(awk '/Non-2xx|Socket errors/' <<<"$out")
  printf '%-8s %9s %12s %10s\n' "$target" "$size_now" "$rps" "$p99"
  [ -z "$errors" ] || echo "  $errors"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
