# Sourced by the bench scripts: the programs built, a work folder and the processes started, both gone on exit,
# qorl's config of two halves, and waiting.

# use_built_programs BUILD_DIR PROBE_TARGET: sets $qorl and $probe, and exits with what to build unless
# qorl, the tray program it starts and the probe are built.
use_built_programs() {
  local build=$1 target=$2 program
  qorl="$PWD/$build/app/qorl"
  probe="$PWD/$build/bench/$target"
  for program in "$qorl" "$qorl-tray" "$probe"; do
    [ -x "$program" ] || { echo "Build first: cmake --build $build --target qorl qorl-tray $target" >&2; exit 1; }
  done
}

# Makes the folder $work; on exit the processes in $pids are ended, newest first, and the folder removed.
pids=()
make_work_folder() {
  work=$(mktemp -d "/tmp/$1-XXXXXX")
  trap cleanup EXIT
}
cleanup() {
  for ((i=${#pids[@]}-1; i>=0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}

# write_halves_config HOME: qorl's config there, ctrl+cmd+h and ctrl+cmd+l for the left and right halves.
write_halves_config() {
  cat >"$1/.config/qorl/config.json" <<'JSON'
{ "shortcuts": [
  { "keys": "ctrl+cmd+h", "action": { "type": "half", "side": "left" } },
  { "keys": "ctrl+cmd+l", "action": { "type": "half", "side": "right" } } ] }
JSON
}

# wait_for SECONDS COMMAND...: runs the command every 0.1 s until it succeeds; fails after SECONDS.
wait_for() {
  local seconds=$1; shift
  for ((n = 0; n < seconds * 10; n++)); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "Timed out waiting for: $*" >&2; return 1
}
