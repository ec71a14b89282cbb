# Shared by scripts/soak-crash and scripts/soak-faults (sourced, not run): a scratch station with
# nimbal-sim on loopback TCP ports and the headless engine fed commands through a FIFO.
#
# Uses: $bin (the build's bin folder), $work (the scratch folder). Sets: $sim_pid, $sim_base,
# $runner_pid.

soak_addresses=(10001 10002 10003)
soak_handles=(10001a 10002a 10003a)
sim_pid=""
runner_pid=""

soak_now() { date +%Y-%m-%dT%H:%M:%S.%3N; }

soak_fail() {
  echo "FAILED: $*" >&2
  echo "(scratch folder kept: $work)" >&2
  exit 1
}

# Ends what this script started, by process id.
soak_cleanup() {
  if [ -n "$runner_pid" ] && kill -0 "$runner_pid" 2>/dev/null; then kill -KILL "$runner_pid" 2>/dev/null || true; fi
  if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then kill -TERM "$sim_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
}

# soak_wait_for FILE TEXT SECONDS: true once FILE holds TEXT.
soak_wait_for() {
  local deadline=$((SECONDS + $3))
  while [ $SECONDS -lt $deadline ]; do
    grep -qF -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.2
  done
  return 1
}

# soak_start_sim ARGS...: nimbal-sim in TCP mode on three free loopback ports (a random base,
# tried again when another program holds one); its log goes to $work/sim.log with time stamps.
soak_start_sim() {
  local tries
  for tries in 1 2 3 4 5 6 7 8 9 10; do
    sim_base=$((20000 + RANDOM % 40000))
    : >"$work/sim.out"
    QT_MESSAGE_PATTERN='%{time yyyy-MM-ddTHH:mm:ss.zzz} %{message}' \
      "$bin/nimbal-sim" --tcp "$sim_base" "$@" >"$work/sim.out" 2>>"$work/sim.log" &
    sim_pid=$!
    local deadline=$((SECONDS + 10))
    while [ $SECONDS -lt $deadline ] && kill -0 "$sim_pid" 2>/dev/null; do
      grep -q '^listening on' "$work/sim.out" && return 0
      sleep 0.1
    done
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=""
  done
  soak_fail "nimbal-sim did not start; see $work/sim.log"
}

# soak_prepare_station: the data folder $work/data on the simulator's ports, and a per-user
# settings folder of its own so that the operator's settings are never read or changed.
soak_prepare_station() {
  mkdir -p "$work/config"
  "$bin/nimbal-soak" prepare "$work/data" "$sim_base" "${soak_addresses[@]}" || soak_fail "cannot prepare $work/data"
  rm -f "$work/commands"
  mkfifo "$work/commands"
  # Held open for writing by this shell, so the engine never sees the end of its input.
  exec 3<>"$work/commands"
}

# soak_start_runner MINUTE_MS: the headless engine, its output appended to $work/runner.log.
soak_start_runner() {
  echo "=== start $(soak_now)" >>"$work/runner.log"
  XDG_CONFIG_HOME="$work/config" "$bin/nimbal" --headless --data "$work/data" --minute-ms "$1" \
    <"$work/commands" >>"$work/runner.log" 2>&1 &
  runner_pid=$!
}

soak_command() { echo "$*" >&3; }

# soak_connected HANDLE: true once the sensor went through its configuration and its message
# line is clear again (the connect sequence is over).
soak_connected() {
  grep -qF "$1V: Getting Configuration" "$work/runner.log" &&
    [ "$(grep -F "$1V: " "$work/runner.log" | tail -n 1)" = "$1V: -" ]
}

# soak_connect_and_start: connects every sensor, waits for each to finish its connect sequence,
# then starts online sampling on all of them.
soak_connect_and_start() {
  local h
  for h in "${soak_handles[@]}"; do soak_command connect "$h"; done
  local deadline=$((SECONDS + 120))
  for h in "${soak_handles[@]}"; do
    until soak_connected "$h"; do
      [ $SECONDS -lt $deadline ] || soak_fail "$h did not connect; see $work/runner.log"
      sleep 0.2
    done
  done
  for h in "${soak_handles[@]}"; do soak_command start "$h"; done
}
