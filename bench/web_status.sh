#!/usr/bin/env bash
# The status pages under load: wrk on loopback against the built trovsrs with 20 search commands that
# have each run once, 64 connections for DURATION per target. The floor is the style sheet, served by
# the same HTTP layer with no page work; /status and /commands are the pages every open browser tab
# asks for (the status page once, its poll every second), with a session. Prints requests/s and the
# 99th percentile latency side by side, with the core count and the load at the time.
#
#   bench/web_status.sh [build-dir]        DURATION (default 10s), CPUS (taskset list, default 2-7)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
duration=${DURATION:-10s}
cpus=${CPUS:-2-7}
server=$build/bin/trovsrs
[ -x "$server" ] || { echo "bench/web_status.sh: $server is missing; build first" >&2; exit 1; }
[ -x "$build/bin/trovix" ] || { echo "bench/web_status.sh: $build/bin/trovix is missing; build first" >&2; exit 1; }
command -v wrk >/dev/null || { echo "bench/web_status.sh: wrk is missing; run scripts/deps" >&2; exit 1; }

work=$(mktemp -d)
fifo=$work/stdin
mkfifo "$fifo"
cleanup() {
  exec 3>&- 2>/dev/null || true
  [ -n "${pid:-}" ] && wait "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The server with its commands, run once each, stays up until the fifo closes; it writes "port sid".
cat >"$work/server.py" <<'PY'
import os, re, sys, time, urllib.parse
sys.path.insert(0, os.path.join(os.getcwd(), "tests/trovsrs/web"))
sys.path.insert(0, os.path.join(os.getcwd(), "tests/trovsrs"))
import webserver, trovix_cli
program, work = sys.argv[1], sys.argv[2]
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
    print(port, sid, flush=True)
    sys.stdin.read()
finally:
    web.stop()
    web.close()
PY
taskset -c "$cpus" /usr/bin/python3 "$work/server.py" "$server" "$work" <"$fifo" >"$work/ready" &
pid=$!
exec 3>"$fifo" # the server runs until this closes
for _ in $(seq 1200); do [ -s "$work/ready" ] && break; kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
read -r port sid <"$work/ready" || { echo "bench/web_status.sh: the server did not start" >&2; exit 1; }

echo "cores: $(nproc) (server and wrk on cpus $cpus); load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "duration $duration per target, 64 connections, 4 wrk threads, 20 commands"
printf '%-24s %9s %12s %10s\n' target bytes requests/s p99
bytes() { /usr/bin/python3 -c "
import sys, urllib.request
r = urllib.request.Request(sys.argv[1], headers={'Cookie': sys.argv[2]})
print(len(urllib.request.urlopen(r).read()))" "$1" "$2"; }
cookie="trovix_sid=$sid"
for target in /resources/trovix.css "/status?sid=$sid" "/commands?sid=$sid"; do
  url=http://127.0.0.1:$port$target
  size_now=$(bytes "$url" "$cookie")
  out=$(taskset -c "$cpus" wrk -t4 -c64 -d"$duration" --latency -H "Cookie: $cookie" "$url")
  rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
  p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
  errors=$(awk '/Non-2xx|Socket errors/' <<<"$out")
  printf '%-24s %9s %12s %10s\n' "${target%%\?*}" "$size_now" "$rps" "$p99"
  [ -z "$errors" ] || echo "  $errors"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
