#!/usr/bin/env bash
# tavro-server under hostile clients. Starts the server on a free loopback port and measures:
#  1. word lookups at 32 connections, kept alive and one connection per request (wrk, and
#     connection_load, which times the connection's set-up too), and one connection per request
#     paced to 1,000 requests per second;
#  2. POST /api/vocab at about 1,000 requests per second (32 connections, 32 ms apart);
#  3. lookups while 1,000 silent, then 1,000 slow connections are open (bench/slow_clients.cpp);
#  4. the attack list (oversized, unbounded and lying requests): status and time to the answer;
# and the server's peak resident memory after each step.
# usage: bench/server_hostile_load.sh BUILD_DIR [SECONDS]
# TAVRO_SERVER_BIN runs another server binary (an older build, say); HELD_LOOKUPS (200) sets the
# lookups made while connections are held; ATTACKS=0 skips the attack list.
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [SECONDS]}
seconds=${2:-10}
server=${TAVRO_SERVER_BIN:-$build/bin/tavro-server}
port=${TAVRO_BENCH_PORT:-18798}
work=$(mktemp -d)
trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; rm -rf "$work"' EXIT

"$server" --port "$port" --data "$work/data" 2>"$work/server.log" &
server_pid=$!
for _ in $(seq 50); do
  curl -sf -o /dev/null "http://127.0.0.1:$port/api/vocab" && break
  sleep 0.2
done
curl -s -o /dev/null -X POST "http://127.0.0.1:$port/api/translate/word" \
     -H 'Content-Type: application/json' -d '{"word":"Haus","context":"","sourceLanguage":"de-DE","targetLanguage":"English"}'
peak() { echo "  server peak resident memory: $(awk '/VmHWM/ {printf "%.0f MB", $2 / 1024}' "/proc/$server_pid/status")"; }

cat > "$work/report.lua" <<'LUA'
done = function(summary, latency, requests)
  io.write(string.format("  %d requests, %.0f req/s, socket errors %d, non-2xx %d; latency p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
    summary.requests, summary.requests / (summary.duration / 1e6),
    summary.errors.connect + summary.errors.read + summary.errors.write + summary.errors.timeout,
    summary.errors.status, latency:percentile(50) / 1000, latency:percentile(99) / 1000, latency.max / 1000))
end
LUA
lookup_script() { # $1: extra header line
  cat "$work/report.lua"
  cat <<LUA
local words = {"Haus", "unruhigen", "Träumen", "verwandelt", "Zimmer", "Morgens", "Ungeziefer", "Rücken"}
local i = 0
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
$1
request = function()
  i = i + 1
  return wrk.format(nil, "/api/translate/word", nil,
    '{"word":"' .. words[(i % #words) + 1] .. '","context":"","sourceLanguage":"de-DE","targetLanguage":"English"}')
end
LUA
}
lookup_script "" > "$work/keepalive.lua"
lookup_script 'wrk.headers["Connection"] = "close"' > "$work/close.lua"
{ cat "$work/report.lua"; cat <<'LUA'
local i = 0
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
request = function()
  i = i + 1
  return wrk.format(nil, "/api/vocab", nil, '{"word":"Wort' .. i .. '","context":"Ein Satz mit dem Wort.","meaning":"word",' ..
    '"bookLanguage":"de-DE","nativeLanguage":"English","sourceTitle":"Bench"}')
end
delay = function() return 32 end
LUA
} > "$work/vocab.lua"

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "lookups, 32 keep-alive connections, ${seconds} s:"
wrk -t2 -c32 -d"${seconds}s" -s "$work/keepalive.lua" "http://127.0.0.1:$port" | grep ' requests, '
# The kernel's own count of lost segments and refused connections (nstat, when installed): a
# tail of about 200 ms in the latencies would be a retransmission waiting for its time-out.
export NSTAT_HISTORY="$work/nstat.history" # nstat's deltas of its own, not those of other users' runs
tcp_counters() {
  if command -v nstat >/dev/null; then
    nstat | awk '/TcpRetransSegs|TcpExtListenOverflows|TcpExtListenDrops|TcpExtTCPTimeouts|TcpExtTCPSynRetrans/ {printf " %s %s", $1, $2}
                 END {print ""}' | sed 's/^/  kernel counters during the run:/; s/: *$/: all 0/'
  fi
}
echo "lookups, 32 connections, one per request, ${seconds} s:"
nstat -n 2>/dev/null || true
wrk -t2 -c32 -d"${seconds}s" -s "$work/close.lua" "http://127.0.0.1:$port" | grep ' requests, '
tcp_counters
echo "the same with connection_load (set-up timed too, retransmissions per connection):"
{ "$build/bin/connection_load" "$port" 32 "$seconds" || true; } | sed 's/^/  /'
echo "lookups, 32 connections, one per request, paced to 1,000 req/s, ${seconds} s:"
nstat -n 2>/dev/null || true
{ "$build/bin/connection_load" "$port" 32 "$seconds" 1000 || true; } | sed 's/^/  /'
tcp_counters
echo "POST /api/vocab at about 1,000 req/s, ${seconds} s:"
wrk -t2 -c32 -d"${seconds}s" -s "$work/vocab.lua" "http://127.0.0.1:$port" | grep ' requests, '
peak
echo "lookups while connections are held:"
echo "  $("$build/bin/slow_clients" "$port" 1000 silent "${HELD_LOOKUPS:-200}" || true)"
echo "  $("$build/bin/slow_clients" "$port" 1000 slow "${HELD_LOOKUPS:-200}" 3 || true)"
peak
if [[ ${ATTACKS:-1} == 0 ]]; then exit 0; fi

echo "attacks (status, seconds to the answer):"
python3 - "$port" <<'PY'
import socket, sys, time
port = int(sys.argv[1])
post = b"POST /api/progress HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
def attack(name, head, body_chunks=0, chunk=b""):
    s = socket.create_connection(("127.0.0.1", port)); s.settimeout(60)
    start = time.monotonic()
    try:
        s.sendall(head)
        for _ in range(body_chunks):
            s.sendall(chunk)
    except OSError:
        pass
    try:
        reply = s.recv(200).split(b"\r\n")[0].decode(errors="replace")
    except OSError as e:
        reply = "no reply (%s)" % e.__class__.__name__
    print("  %-44s %-28s %.2f s" % (name, reply or "closed without a reply", time.monotonic() - start))
    s.close()
mib = 1024 * 1024
attack("400 MiB chunked to /api/vocab", b"POST /api/vocab HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n",
       400, b"100000\r\n" + b" " * mib + b"\r\n")
attack("200 MiB after a POST without a length", post + b"\r\n", 200, b"[" * mib)
attack("512 MB request line without an end", b"GET /" + b"a" * mib, 511, b"a" * mib)
attack("a million headers", b"GET /api/vocab HTTP/1.1\r\nHost: 127.0.0.1\r\n", 1000, b"X-A: b\r\n" * 1000)
attack("Content-Length of 1 GiB", post + b"Content-Length: 1073741824\r\n\r\n{")
attack("Content-Length -1", post + b"Content-Length: -1\r\n\r\n{}")
attack("Content-Length 2^64", post + b"Content-Length: 18446744073709551616\r\n\r\n{}")
attack("78 MB of nested arrays to /api/progress", post + b"Content-Length: %d\r\n\r\n" % (78 * mib), 78, b"[" * mib)
word = b'{"word":"' + b"w" * (80 * mib) + b'","sourceLanguage":"de-DE"}'
attack("80 MB word to /api/translate/word", b"POST /api/translate/word HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: %d\r\n\r\n" % len(word) + word)
PY
peak
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
