#!/usr/bin/env bash
# A private audio session for the speech tests: a PulseAudio server whose only sink is a null sink
# (real-time pacing, no sound card needed) and a speech-dispatcher daemon that plays into it.
# Neither touches the user's own session: both keep their sockets, state and logs in DIR.
#
#   audio-session.sh start DIR   starts both daemons and waits until they answer
#   audio-session.sh stop DIR    stops them and removes DIR
#
# Clients reach them with PULSE_SERVER=unix:DIR/pulse.sock and
# SPEECHD_ADDRESS=unix_socket:DIR/speechd.sock. Works as root: PulseAudio only warns when a user
# daemon runs as root, and the daemon's HOME and runtime paths point into DIR.
set -euo pipefail

command=${1:-}
dir=${2:-}
if [[ -z $command || -z $dir ]]; then
  echo "usage: $0 start|stop DIR" >&2
  exit 2
fi

# A zombie counts as gone: where init does not reap orphans, ended daemons stay zombies.
alive() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) } # the state follows the command name in parentheses
  [[ ${stat:0:1} != Z ]]
}

stop_session() {
  for name in speechd pulse; do
    local pidfile=$dir/$name.pid
    [[ -f $pidfile ]] || continue
    local pid
    pid=$(<"$pidfile")
    # Each daemon leads its own process group (setsid below), which also holds the
    # speech-dispatcher's output modules: end the whole group, by force after a second.
    if alive "$pid"; then
      kill -TERM -- "-$pid" 2>/dev/null || true
      for _ in $(seq 10); do alive "$pid" || break; sleep 0.1; done
      kill -KILL -- "-$pid" 2>/dev/null || true
    fi
    rm -f "$pidfile"
  done
}

wait_for() { # seconds, command...
  local tries=$(($1 * 10))
  shift
  for _ in $(seq "$tries"); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

case $command in
stop)
  stop_session
  rm -rf "$dir"
  exit 0
  ;;
start) ;;
*)
  echo "unknown command: $command" >&2
  exit 2
  ;;
esac

# A session left behind by an interrupted run is replaced.
stop_session
rm -rf "$dir"
mkdir -p "$dir/home" "$dir/runtime" "$dir/speechd" "$dir/log"
chmod 700 "$dir/runtime"

cat >"$dir/pulse.pa" <<PA
load-module module-null-sink sink_name=tests rate=22050 channels=1
load-module module-native-protocol-unix socket=$dir/pulse.sock auth-anonymous=1
set-default-sink tests
PA

cat >"$dir/speechd/speechd.conf" <<SD
LogLevel 3
LogDir "$dir/log"
AudioOutputMethod "pulse"
AddModule "espeak-ng" "sd_espeak-ng" "/etc/speech-dispatcher/modules/espeak-ng.conf"
DefaultModule espeak-ng
DisableAutoSpawn
SD

export HOME=$dir/home XDG_RUNTIME_DIR=$dir/runtime PULSE_RUNTIME_PATH=$dir/runtime
export PULSE_STATE_PATH=$dir/home PULSE_SERVER=unix:$dir/pulse.sock
unset DBUS_SESSION_BUS_ADDRESS

# Both daemons run in the foreground of a detached process, their output in files, so the caller
# (a CTest fixture) does not wait for them.
setsid pulseaudio -n -F "$dir/pulse.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
  --realtime=no --high-priority=no --log-target=stderr </dev/null >"$dir/log/pulse.log" 2>&1 &
echo $! >"$dir/pulse.pid"
if ! wait_for 10 pactl info; then
  echo "PulseAudio did not start; its log:" >&2
  cat "$dir/log/pulse.log" >&2
  stop_session
  exit 1
fi

setsid speech-dispatcher -s -C "$dir/speechd" -c unix_socket -S "$dir/speechd.sock" -t 0 \
  </dev/null >"$dir/log/speechd.out" 2>&1 &
echo $! >"$dir/speechd.pid"
if ! wait_for 10 test -S "$dir/speechd.sock"; then
  echo "speech-dispatcher did not start; its output:" >&2
  cat "$dir/log/speechd.out" >&2
  stop_session
  exit 1
fi
echo "audio session ready in $dir"
