#!/usr/bin/env bash
# Word lookups under load from a second process: starts tavro-server on a free loopback port and
# drives POST /api/translate/word with wrk for 30 s at about 200 requests per second
# (10 connections, each waiting 50 ms between requests), rotating through German words.
# usage: bench/server_lookup_load.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [SECONDS]}
seconds=${2:-30}
port=${TAVRO_BENCH_PORT:-18799}
work=$(mktemp -d)
trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; rm -rf "$work"' EXIT

"$build/bin/tavro-server" --port "$port" --data "$work/data" 2>"$work/server.log" &
server_pid=$!
for _ in $(seq 50); do
  curl -sf -o /dev/null -X POST "http://127.0.0.1:$port/api/translate/conjugate" \
       -H 'Content-Type: application/json' -d '{"word":"x","sourceLanguage":"de-DE"}' && break
  sleep 0.2
done
# Load the dictionary before measuring, as a running server would have.
curl -s -o /dev/null -X POST "http://127.0.0.1:$port/api/translate/word" \
     -H 'Content-Type: application/json' -d '{"word":"Haus","context":"","sourceLanguage":"de-DE","targetLanguage":"English"}'

cat > "$work/lookup.lua" <<'LUA'
local words = {"Haus", "unruhigen", "Träumen", "verwandelt", "Zimmer", "Morgens", "Ungeziefer",
               "Rücken", "gewölbten", "braunen", "Bettdecke", "aufgemacht", "kläglich"}
local i = 0
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
request = function()
  i = i + 1
  local body = '{"word":"' .. words[(i % #words) + 1] ..
               '","context":"","sourceLanguage":"de-DE","targetLanguage":"English"}'
  return wrk.format(nil, "/api/translate/word", nil, body)
end
delay = function() return 50 end
done = function(summary, latency, requests)
  io.write(string.format("requests %d, rate %.1f/s, socket errors %d, non-2xx statuses %d\n",
    summary.requests, summary.requests / (summary.duration / 1e6),
    summary.errors.connect + summary.errors.read + summary.errors.write + summary.errors.timeout,
    summary.errors.status))
  io.write(string.format("latency p50 %.2f ms, p90 %.2f ms, p99 %.2f ms, max %.2f ms\n",
    latency:percentile(50) / 1000, latency:percentile(90) / 1000, latency:percentile(99) / 1000,
    latency.max / 1000))
end
LUA
wrk -t2 -c10 -d"${seconds}s" --latency -s "$work/lookup.lua" "http://127.0.0.1:$port"
