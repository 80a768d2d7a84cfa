#!/usr/bin/env bash
# Starts or stops the virtual X server the interface tests draw on.
#   xvfb.sh start STATE_DIR   -> STATE_DIR/display holds ":N" once the server accepts clients
#   xvfb.sh stop STATE_DIR
# Xvfb picks a free display number itself (-displayfd), so parallel runs never collide.
set -euo pipefail
action=$1
state=$2
mkdir -p "$state"

case $action in
start)
  if [[ -f $state/pid ]] && kill -0 "$(cat "$state/pid")" 2>/dev/null; then
    exit 0
  fi
  rm -f "$state/display" "$state/number"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$state/number" >"$state/xvfb.log" 2>&1 &
  echo $! >"$state/pid"
  for _ in $(seq 100); do
    if [[ -s $state/number ]]; then
      echo ":$(tr -d '[:space:]' <"$state/number")" >"$state/display"
      exit 0
    fi
    sleep 0.1
  done
  echo "Xvfb did not start:" >&2
  cat "$state/xvfb.log" >&2
  exit 1
  ;;
stop)
  if [[ -f $state/pid ]]; then
    kill "$(cat "$state/pid")" 2>/dev/null || true
    rm -f "$state/pid" "$state/display" "$state/number"
  fi
  ;;
*)
  echo "usage: $0 start|stop STATE_DIR" >&2
  exit 2
  ;;
esac
