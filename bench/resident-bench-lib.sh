# What the benchmarks of the running resident share; sourced by bench/hotkey-to-file-bench,
# bench/hotkey-to-dialog-bench and bench/resident-start-bench.
#
# A script calls bench_on_desktops first: outside a desktop it runs the script again inside a
# private headless desktop of each size given and exits; inside one it returns, and the script
# goes on with bench_workspace and the helpers below.

bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# bench_on_desktops SIZE... -- SCRIPT ARGS...
bench_on_desktops() {
  local sizes=()
  while [ "$1" != -- ]; do
    sizes+=("$1")
    shift
  done
  shift
  [ "${KAPTURIX_BENCH_INSIDE:-}" = 1 ] && return 0
  local size
  for size in "${sizes[@]}"; do
    KAPTURIX_BENCH_INSIDE=1 "$bench_root/scripts/headless-desktop" run --no-printer --no-sound \
      --screen "$size" -- "$@" || exit 1
  done
  exit 0
}

# bench_workspace: a private home, configuration and runtime folder for the resident, removed
# at the end with the resident stopped. Sets $work, $settings and $resident (empty).
bench_workspace() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/kapturix-bench-XXXXXX")
  resident=
  trap bench_cleanup EXIT
  export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
  export KAPTURIX_TRACE_FILE=$work/trace
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$work/pictures"
  chmod 700 "$XDG_RUNTIME_DIR"
  settings=$XDG_CONFIG_HOME/kapturix/user.reg
}

bench_cleanup() {
  local status=$? # the resident's end (killed, 143) must not become the script's
  stop_resident
  rm -rf "$work"
  exit "$status"
}

# start_resident: starts "$build/kapturix" in the workspace; its process is $resident.
start_resident() {
  "$build/kapturix" >/dev/null 2>&1 &
  resident=$!
}

# start_idle_resident: starts the resident and waits until it is ready and has been idle a
# moment, as a resident started with the session is when its key is first pressed.
start_idle_resident() {
  : >"$KAPTURIX_TRACE_FILE"
  start_resident
  for _ in $(seq 100); do grep -qx ready "$KAPTURIX_TRACE_FILE" 2>/dev/null && break; sleep 0.1; done
  grep -qx ready "$KAPTURIX_TRACE_FILE" || { echo "the resident did not become ready"; exit 1; }
  sleep 1.5
}

# quiet_spells: how many quiet spells the resident has traced (after each it has given back
# what waiting does not need: freed heap, the library pages it touched).
quiet_spells() { grep -c '^quiet' "$KAPTURIX_TRACE_FILE" 2>/dev/null || true; }
# wait_for_quiet_spell COUNT: waits until the resident has traced more than COUNT quiet spells,
# at most 8 s (a build that has none is then taken as it is).
wait_for_quiet_spell() {
  for _ in $(seq 80); do [ "$(quiet_spells)" -gt "$1" ] && return 0; sleep 0.1; done
}

stop_resident() {
  if [ -n "$resident" ]; then
    kill "$resident" 2>/dev/null || true
    wait "$resident" 2>/dev/null || true
  fi
  resident=
}

# write_default_settings: one start and stop of the resident, which writes every default.
write_default_settings() {
  start_resident
  for _ in $(seq 100); do [ -f "$settings" ] && break; sleep 0.1; done
  sleep 0.5
  stop_resident
}

# text_windows: something to capture, a few windows with text.
text_windows() {
  local i
  for i in 1 2 3; do
    xmessage -geometry "+$((i * 150))+$((i * 120))" "Kapturix benchmark window $i: the quick brown fox jumps over the lazy dog" 2>/dev/null &
  done
  sleep 1
}

# photo_wallpaper: a photo-like root background (a blurred plasma of the screen's size), for
# figures of screens that are not mostly flat. ImageMagick's display sets it and ends with a
# non-zero status even then.
photo_wallpaper() {
  local size
  size=$(xdpyinfo | awk '/dimensions:/ { print $2 }')
  convert -seed 3 -size "$size" plasma: -blur 0x2 "$work/wallpaper.png"
  display -window root "$work/wallpaper.png" 2>/dev/null || true
}

# Times from bash itself: a date process per reading would add to what is measured.
now_us() { echo "${EPOCHREALTIME/[.,]/}"; }
now_ms() { echo $(($(now_us) / 1000)); }
# The median of the numbers on standard input, one a line.
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# ratio A B: A / B with two decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
