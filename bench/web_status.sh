#!/usr/bin/env bash
# The status pages under load: wrk on loopback against the built trovsrs with 20 search commands that
# have each run once. The floor is the style sheet, served by the same HTTP layer with no page work;
# /status and /commands are the pages every open browser tab asks for (the status page once, its poll
# every second), with a session. Beside them, nginx (when installed) serves the same bytes of the style
# sheet and the status page from files. Each build directory given is measured in turn in the same run
# (an older build first, say, to compare), at each connection count. wrk's connections come from 64
# loopback addresses (bench/loopback_sources.c), as clients on a network would: the server caps the
# connections of one address. The servers and wrk run on cores of their own, so that the load
# generator does not take the server's time. Prints requests/s, the 99th percentile latency, the
# server's CPU time per request (user and system, all its threads or processes: less swayed by other
# work on a busy machine than the rate) and wrk's errors and time-outs, with the core count and the
# load at the time of each figure.
#
#   bench/web_status.sh [build-dir...]     DURATION (default 10s), CONNECTIONS (default "64 256"),
#                                          SERVER_CPUS (taskset list, default 2-4), LOAD_CPUS (wrk's,
#                                          default 5-7)
set -euo pipefail
cd "$(dirname "$0")/.."
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=(build)
duration=${DURATION:-10s}
server_cpus=${SERVER_CPUS:-2-4}
load_cpus=${LOAD_CPUS:-5-7}
# Cores in a taskset list ("2-4,6").
count_cpus() { /usr/bin/python3 -c '
import sys
print(sum(int(b) - int(a) + 1 if "-" in r else 1 for r in sys.argv[1].split(",") for a, _, b in [r.partition("-")]))' "$1"; }
wrk_threads=$(count_cpus "$load_cpus")
connections=${CONNECTIONS:-64 256}
for build in "${builds[@]}"; do
  [ -x "$build/bin/trovsrs" ] || { echo "bench/web_status.sh: $build/bin/trovsrs is missing; build first" >&2; exit 1; }
  [ -x "$build/bin/trovix" ] || { echo "bench/web_status.sh: $build/bin/trovix is missing; build first" >&2; exit 1; }
done
command -v wrk >/dev/null || { echo "bench/web_status.sh: wrk is missing; run scripts/deps" >&2; exit 1; }
nginx=$(command -v nginx || ls /usr/sbin/nginx 2>/dev/null || true)

work=$(mktemp -d)
chmod 755 "$work"
cleanup() {
  exec 3>&- 2>/dev/null || true
  [ -n "${pid:-}" ] && wait "$pid" 2>/dev/null || true
  [ -f "$work/nginx/nginx.pid" ] && kill "$(cat "$work/nginx/nginx.pid")" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cc -shared -fPIC -O2 -o "$work/loopback_sources.so" bench/loopback_sources.c -ldl

# The server with its commands, run once each, stays up until the fifo closes; it writes "port sid".
cat >"$work/server.py" <<'PY'
import os, re, sys, time, urllib.parse
# The test harness of the build's own sources: it knows what that server prints.
sys.path.insert(0, os.path.join(sys.argv[3], "tests/trovsrs/web"))
sys.path.insert(0, os.path.join(sys.argv[3], "tests/trovsrs"))
import webserver, trovix_cli
program, work = sys.argv[1], sys.argv[2]
work = os.path.join(work, "trees")
os.makedirs(work, exist_ok=True)
web = webserver.WebServer(program)
try:
    port = web.start()
    cli = trovix_cli.TrovixCli(web)
    for k in range(20):
        tree = os.path.join(work, "tree%02d" % k)
        os.makedirs(tree)
        for n in range(50):
            with open(os.path.join(tree, "f%02d.txt" % n), "w") as f:
                f.write("x" * (n + 1))
        cli.add_command("Command %02d" % k, tree)
    _, _, sid, cookie = web.login()
    status, _, page = web.request("GET", "/start_all_commands?sid=" + sid, cookie=cookie)
    token = re.search(rb"name='token' value='([0-9a-f]{64})'", page).group(1).decode()
    fields = [("token", token), ("start_mode", "1")] + [("cid", str(k)) for k in range(20)]
    web.request("POST", "/start_all_commands?sid=" + sid, body=urllib.parse.urlencode(fields), cookie=cookie)
    deadline = time.monotonic() + 60
    while True:
        _, _, xml = web.request("GET", "/commands?sid=" + sid, cookie=cookie)
        if xml.count(b">Completed</command>") == 20:
            break
        if time.monotonic() > deadline:
            raise SystemExit("the 20 searches did not complete: %r" % xml[:400])
        time.sleep(0.1)
    print(port, sid, web.server.proc.pid, flush=True)
    sys.stdin.read()
finally:
    web.stop()
    web.close()
PY
echo "cores: $(nproc --all) (servers on cpus $server_cpus, wrk on cpus $load_cpus); load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "duration $duration per target, $wrk_threads wrk threads, 20 commands; connections from 64 loopback addresses"
printf '%-34s %5s %9s %12s %10s %8s %6s  %s\n' target conns bytes requests/s p99 cpu/req load errors
fetch() { /usr/bin/python3 -c "
import sys, urllib.request
r = urllib.request.Request(sys.argv[1], headers={'Cookie': sys.argv[2]})
sys.stdout.buffer.write(urllib.request.urlopen(r).read())" "$1" "$2"; }
# CPU clock ticks used so far by the processes given and their children (nginx's workers).
ticks() {
  local pid total=0
  for pid in "$@" $(pgrep -P "$(tr ' ' ',' <<<"$*")" || true); do
    total=$((total + $(awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null || echo 0)))
  done
  echo "$total"
}
load() { # label url cookie server-pid
  local size_now out rps p99 errors before requests cpu
  size_now=$(fetch "$2" "$3" | wc -c)
  for conns in $connections; do
    before=$(ticks "$4")
    out=$(LD_PRELOAD="$work/loopback_sources.so" taskset -c "$load_cpus" wrk -t"$wrk_threads" -c"$conns" -d"$duration" --latency \
      ${3:+-H "Cookie: $3"} "$2")
    rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
    p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
    errors=$(awk '/Non-2xx|Socket errors/ {printf "%s ", $0}' <<<"$out")
    requests=$(awk '/ requests in / {print $1}' <<<"$out")
    cpu=$(awk -v t=$(($(ticks "$4") - before)) -v hz="$(getconf CLK_TCK)" -v n="${requests:-0}" \
      'BEGIN { if (n > 0) printf "%.1fus", t * 1e6 / hz / n; else print "-" }')
    # The one-minute load average at the end of the run, beside its figure.
    printf '%-34s %5s %9s %12s %10s %8s %6s  %s\n' "$1" "$conns" "$size_now" "$rps" "$p99" "$cpu" \
      "$(cut -d' ' -f1 /proc/loadavg)" "${errors:-none}"
  done
}

for build in "${builds[@]}"; do
  fifo=$work/stdin
  rm -f "$fifo" "$work/ready"
  rm -rf "$work/trees"
  mkfifo "$fifo"
  source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
  taskset -c "$server_cpus" /usr/bin/python3 "$work/server.py" "$build/bin/trovsrs" "$work" "${source:-$PWD}" <"$fifo" \
    >"$work/ready" &
  pid=$!
  exec 3>"$fifo" # the server runs until this closes
  for _ in $(seq 1200); do [ -s "$work/ready" ] && break; kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  read -r port sid spid <"$work/ready" || { echo "bench/web_status.sh: the server of $build did not start" >&2; exit 1; }
  cookie="trovix_sid=$sid"
  for target in /resources/trovix.css "/status?sid=$sid" "/commands?sid=$sid"; do
    load "$build ${target%%\?*}" "http://127.0.0.1:$port$target" "$cookie" "$spid"
  done
  # The same bytes for nginx, from the last build measured.
  mkdir -p "$work/static/resources"
  fetch "http://127.0.0.1:$port/resources/trovix.css" "$cookie" >"$work/static/resources/trovix.css"
  fetch "http://127.0.0.1:$port/status?sid=$sid" "$cookie" >"$work/static/status"
  exec 3>&-
  wait "$pid" || true
  pid=
done

if [ -n "$nginx" ]; then
  mkdir -p "$work/nginx"
  nport=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  cat >"$work/nginx/nginx.conf" <<CONF
$([ "$(id -u)" -eq 0 ] && echo "user root;")
worker_processes $(count_cpus "$server_cpus");
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  keepalive_requests 1000000;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server {
    listen 127.0.0.1:$nport backlog=1024;
    root $work/static;
    location = /status { default_type "text/html; charset=utf-8"; add_header Cache-Control no-store; }
    location /resources/ { default_type "text/css"; }
  }
}
CONF
  taskset -c "$server_cpus" "$nginx" -p "$work/nginx" -c "$work/nginx/nginx.conf" -g 'daemon on;'
  for _ in $(seq 100); do [ -s "$work/nginx/nginx.pid" ] && break; sleep 0.05; done
  npid=$(cat "$work/nginx/nginx.pid")
  load "nginx /resources/trovix.css" "http://127.0.0.1:$nport/resources/trovix.css" "" "$npid"
  load "nginx /status (same bytes)" "http://127.0.0.1:$nport/status" "" "$npid"
  kill "$(cat "$work/nginx/nginx.pid")"
  rm -f "$work/nginx/nginx.pid"
else
  echo "(nginx is not installed: no comparison)"
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
