#!/usr/bin/env bash
# The window side by side with an emulator, under Xvfb with no GPU: processor use while playing
# (bounce at 640 x 480 against Debian's dosbox running bench/peer/square.asm, a mode 13h program
# of the game's shape, at its 640 x 400 window), the same window on Wayland at scales 1 and 2
# beside X11 with its peak memory, the time from a key event to the picture that shows it, the
# sound's latency, and the processor use with the window's words over the picture and while
# paused. A measurement, not a test. Usage:
#   scripts/bench-window.sh [BUILD] [SECONDS] [all|wayland|overlay]   (wayland, overlay: that part alone)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
seconds=${2:-20}
part=${3:-all}
here=$(cd "$(dirname "$0")/.." && pwd)
bounce="$build/host/bounce"
data="$build/data"
[ -x "$bounce" ] || { echo "bench-window: build first ($bounce is missing)" >&2; exit 1; }

need=()
for p in dosbox nasm xvfb xdotool weston; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}" ||
    { $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}"; }
fi

# Every wait below has a time-out: a measurement that hangs says so and ends.
work=$(mktemp -d)
pids=()
# Whether process $1 still runs: one that has ended stays a zombie until it is waited for.
running() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "${state:0:1}" != Z ]
}
# Waits up to $2 seconds for process $1 to end; false if it is still running.
wait_for() {
  local pid=$1
  for _ in $(seq $(($2 * 10))); do
    running "$pid" || break
    sleep 0.1
  done
  running "$pid" && return 1
  wait "$pid" 2>/dev/null || true
}
# Asks process $1 to end, and makes it after 10 s.
stop() {
  kill "$1" 2>/dev/null || true
  wait_for "$1" 10 && return 0
  echo "bench-window: process $1 did not end within 10 s of SIGTERM; killed" >&2
  kill -KILL "$1" 2>/dev/null || true
  wait_for "$1" 5 || true
}
cleanup() {
  for p in "${pids[@]}"; do stop "$p"; done
  rm -rf "$work"
}
trap cleanup EXIT
tick=$(getconf CLK_TCK)
# bounce reads and writes its settings in a home of the benchmark's own, never the user's, and
# finds a settings file there: no first start's hint lies over the picture.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_CONFIG_HOME/bounce" && : >"$XDG_CONFIG_HOME/bounce/settings.conf"

xvfb_pid=""
display=""
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 "${1:-1280x1024}x24" -nolisten tcp 3>"$work/displayfd" 2>/dev/null &
  xvfb_pid=$!
  pids+=("$xvfb_pid")
  for _ in $(seq 100); do
    [ -s "$work/displayfd" ] && break
    sleep 0.1
  done
  if [ ! -s "$work/displayfd" ]; then
    echo "bench-window: Xvfb gave no display within 10 s" >&2
    exit 1
  fi
  display=":$(head -1 "$work/displayfd")"
  : >"$work/displayfd"
}
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# Processor use of a program and of the X server over `seconds`, after a warm-up.
measure() {
  local name=$1 pid=$2
  sleep 4
  local p0 x0 p1 x1
  p0=$(ticks "$pid"); x0=$(ticks "$xvfb_pid")
  sleep "$seconds"
  p1=$(ticks "$pid"); x1=$(ticks "$xvfb_pid")
  awk -v n="$name" -v p=$((p1 - p0)) -v x=$((x1 - x0)) -v s="$seconds" -v t="$tick" \
    'BEGIN { printf "%-44s %6.1f %% of a core   (with Xvfb %5.1f %%)\n", n, 100*p/t/s, 100*(p+x)/t/s }'
}

mkdir -p "$work/peer"
nasm -f bin -o "$work/peer/SQUARE.COM" "$here/bench/peer/square.asm"
dosbox_run() {
  local cycles=$1
  cat >"$work/dosbox.conf" <<CONF
[sdl]
fullscreen=false
output=surface
[render]
frameskip=0
aspect=false
scaler=normal2x
[cpu]
core=auto
cycles=$cycles
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
mount c "$work/peer"
c:
SQUARE.COM
exit
CONF
  start_xvfb
  DISPLAY=$display SDL_AUDIODRIVER=dummy dosbox -conf "$work/dosbox.conf" -noconsole >/dev/null 2>&1 &
  local pid=$!
  pids+=("$pid")
  measure "dosbox 0.74, 640 x 400, cycles=$cycles" "$pid"
  stop "$pid"
  stop "$xvfb_pid"
}

bounce_run() {
  local name=$1
  shift
  start_xvfb
  env DISPLAY="$display" "$@" "$bounce" --dir "$data" --scale 2 >/dev/null 2>&1 &
  local pid=$!
  pids+=("$pid")
  measure "$name" "$pid"
  stop "$pid"
  stop "$xvfb_pid"
}

if [ "$part" = all ]; then
echo "Processor use while playing, ${seconds} s each, $(nproc) cores, Xvfb without a GPU:"
dosbox_run auto
dosbox_run max
bounce_run "bounce, 640 x 480, surface path, muted" BOUNCE_DISPLAY=surface SDL_AUDIODRIVER=dummy
bounce_run "bounce, 640 x 480, surface path, sound" BOUNCE_DISPLAY=surface SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
bounce_run "bounce, 640 x 480, GL renderer (llvmpipe)" BOUNCE_DISPLAY=renderer SDL_AUDIODRIVER=dummy
bounce_run "bounce, 640 x 480, chosen path (probe)" SDL_AUDIODRIVER=dummy
fi

# What the window lays over the picture: a notice kept up while playing (the volume keys every
# 1.5 s), the help (which pauses) and a pause, each beside plain play on the same path.
overlay_run() {
  local name=$1 what=$2
  shift 2
  start_xvfb
  env DISPLAY="$display" SDL_AUDIODRIVER=dummy "$@" "$bounce" --dir "$data" --scale 2 --mute >/dev/null 2>&1 &
  local pid=$!
  pids+=("$pid")
  sleep 2
  local loop=""
  case $what in
    notice)
      (while :; do
        DISPLAY=$display xdotool key equal
        sleep 1.5
        DISPLAY=$display xdotool key minus
        sleep 1.5
      done) &
      loop=$!
      pids+=("$loop")
      ;;
    help) DISPLAY=$display xdotool key F1 ;;
    paused) DISPLAY=$display xdotool key p ;;
  esac
  measure "$name" "$pid"
  [ -n "$loop" ] && stop "$loop"
  stop "$pid"
  stop "$xvfb_pid"
}
if [ "$part" = all ] || [ "$part" = overlay ]; then
echo "Processor use with the window's words over the picture, ${seconds} s each, 640 x 480, muted:"
for path in surface renderer; do
  overlay_run "bounce, $path path, playing" none BOUNCE_DISPLAY=$path
  overlay_run "bounce, $path path, a notice over it" notice BOUNCE_DISPLAY=$path
  overlay_run "bounce, $path path, the help up (paused)" help BOUNCE_DISPLAY=$path
  overlay_run "bounce, $path path, paused" paused BOUNCE_DISPLAY=$path
done
echo
fi
[ "$part" = overlay ] && exit 0

# The same window on Wayland (weston with its pixman renderer, on its X11 backend in an Xvfb for
# its seat) at output scales 1 and 2, beside the window on an Xvfb of its own, in one run. The
# window is 640 x 480 in the desktop's units, so 1280 x 960 real pixels at scale 2. The server's
# share is weston's and its Xvfb's together; memory is the game process's peak (VmHWM).
peak_kb() { awk '/^VmHWM/ {print $2}' "/proc/$1/status"; }
side_by_side() {
  local name=$1 pid=$2
  shift 2
  sleep 4
  local p0 p1 s0=0 s1=0 srv
  p0=$(ticks "$pid")
  for srv in "$@"; do s0=$((s0 + $(ticks "$srv"))); done
  sleep "$seconds"
  p1=$(ticks "$pid")
  for srv in "$@"; do s1=$((s1 + $(ticks "$srv"))); done
  awk -v n="$name" -v p=$((p1 - p0)) -v x=$((s1 - s0)) -v s="$seconds" -v t="$tick" \
    -v m="$(peak_kb "$pid")" \
    'BEGIN { printf "%-44s %6.1f %% of a core   (with its server %5.1f %%)   peak %6.1f MB\n", n, 100*p/t/s, 100*(p+x)/t/s, m/1024 }'
}
xvfb_side() {
  local name=$1
  shift
  start_xvfb
  env DISPLAY="$display" WAYLAND_DISPLAY= SDL_AUDIODRIVER=dummy "$@" "$bounce" --dir "$data" --scale 2 --mute >/dev/null 2>&1 &
  local pid=$!
  pids+=("$pid")
  side_by_side "$name" "$pid" "$xvfb_pid"
  stop "$pid"
  stop "$xvfb_pid"
}
weston_side() {
  local name=$1 scale=$2
  shift 2
  start_xvfb "$((1280 * scale))x$((1024 * scale))"
  mkdir -p "$work/run" && chmod 700 "$work/run"
  printf '[core]\nidle-time=0\n[shell]\npanel-position=none\n' >"$work/weston.ini"
  DISPLAY=$display XDG_RUNTIME_DIR=$work/run weston --backend=x11-backend.so --use-pixman \
    --socket=bench --config="$work/weston.ini" --width=1280 --height=1024 --scale="$scale" >/dev/null 2>&1 &
  local weston=$!
  pids+=("$weston")
  for _ in $(seq 100); do
    [ -S "$work/run/bench" ] && break
    sleep 0.1
  done
  if [ ! -S "$work/run/bench" ]; then
    echo "bench-window: weston opened no socket within 10 s" >&2
    exit 1
  fi
  sleep 1
  env -u DISPLAY XDG_RUNTIME_DIR="$work/run" WAYLAND_DISPLAY=bench SDL_AUDIODRIVER=dummy "$@" \
    "$bounce" --dir "$data" --scale 2 --mute >/dev/null 2>&1 &
  local pid=$!
  pids+=("$pid")
  side_by_side "$name" "$pid" "$weston" "$xvfb_pid"
  stop "$pid"
  stop "$weston"
  stop "$xvfb_pid"
}
echo
echo "Wayland beside X11, 640 x 480 (desktop units), muted:"
for path in surface renderer; do
  xvfb_side "bounce on Xvfb, $path path" BOUNCE_DISPLAY=$path
  weston_side "bounce on weston, scale 1, $path path" 1 BOUNCE_DISPLAY=$path
  weston_side "bounce on weston, scale 2, $path path" 2 BOUNCE_DISPLAY=$path
done
[ "$part" = all ] || exit 0
echo

# Key to picture: Shift presses sent with xdotool while the window logs its presents; a headless
# replay of the recorded keys finds the first frame in which the paddle has moved.
start_xvfb
env DISPLAY="$display" BOUNCE_WINDOW_STATS="$work/stats.txt" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
  "$bounce" --dir "$data" --scale 2 --record-keys "$work/keys.txt" >/dev/null 2>&1 &
pid=$!
pids+=("$pid")
sleep 3
: >"$work/sent.txt"
for i in $(seq 12); do
  code=50
  [ $((i % 2)) -eq 0 ] && code=62
  echo "$(date +%s%6N)" >>"$work/sent.txt"
  DISPLAY=$display xdotool keydown "$code"
  sleep 0.25
  DISPLAY=$display xdotool keyup "$code"
  sleep 0.35
done
# Esc held past the game's longest tone (200 ms), during which the game reads no keys, as on the
# PC: a tap that falls inside one is lost. The fade then ends the game within a few seconds.
DISPLAY=$display xdotool keydown Escape
sleep 0.5
DISPLAY=$display xdotool keyup Escape
if ! wait_for "$pid" 30; then
  # A signal still completes --record-keys and the statistics, so the figures can be made.
  echo "bench-window: the window did not end within 30 s of Esc; stopped with SIGTERM" >&2
  stop "$pid"
fi
stop "$xvfb_pid"

/usr/bin/python3 - "$work" "$bounce" "$data" <<'PY'
import os, statistics, subprocess, sys
from PIL import Image
work, bounce, data = sys.argv[1:4]
DOTS_FRAME, KHZ, FIRST_LINE = 800 * 449, 25175, 412
def retrace(n):  # the machine's own formula: first microsecond of frame n's retrace
    return -(-(n * DOTS_FRAME + FIRST_LINE * 800) * 1000 // KHZ)
sent = [int(l) for l in open(f"{work}/sent.txt")]
presses = [(int(float(t) * 1000), c) for t, c in (l.split() for l in open(f"{work}/keys.txt"))
           if c in ("2A", "36")]
stats = [l.split() for l in open(f"{work}/stats.txt")]
presents = [(int(s[1]), int(s[2])) for s in stats if s[0] == "present"]
keys_seen = [(int(s[1]), int(s[2])) for s in stats if s[0] == "key" and s[3] in ("2A", "36")]
speaker = [float(s[3]) for s in stats if s[0] == "speaker"]
shots, want = [], []
for vt, _ in presses:
    n = vt * KHZ // 1000 // DOTS_FRAME
    for k in range(n - 1, n + 8):
        want.append((vt, k))
        t = retrace(k)
        shots += ["--screenshot", f"{t // 1000}.{t % 1000:03d}:{work}/f{k}.png"]
stop = retrace(want[-1][1] + 1) // 1000 + 1
# A headless run of a few virtual seconds takes well under a second; a minute means it hangs.
subprocess.run([bounce, "--headless", "--dir", data, "--keys", f"{work}/keys.txt", "--stop-at", str(stop)] + shots,
               check=False, stdout=subprocess.DEVNULL, timeout=60)
def band(k):
    return Image.open(f"{work}/f{k}.png").crop((0, 190, 320, 197)).tobytes()
total, ours = [], []
for i, (vt, _) in enumerate(presses):
    n = vt * KHZ // 1000 // DOTS_FRAME
    before = band(n - 1) if retrace(n) >= vt else band(n)
    effect = next((k for k in range(n, n + 8) if retrace(k) > vt and band(k) != before), None)
    if effect is None or i >= len(sent):
        continue
    shown = next((wall for wall, frame in presents if frame >= retrace(effect)), None)
    if shown is None:
        continue
    total.append((shown - sent[i]) / 1000)
    ours.append((shown - keys_seen[i][0]) / 1000)
def line(name, xs):
    print(f"{name:44s} median {statistics.median(xs):5.1f} ms, min {min(xs):5.1f}, max {max(xs):5.1f} ({len(xs)} presses)")
print()
print("Key to picture (Xvfb without a GPU, surface path, display refresh 60 Hz):")
line("  xdotool key event to the picture shown", total)
line("  key at port 60h to the picture", ours)
print()
print("Sound latency, speaker change to the device (queue + device buffer):")
print(f"  {'queued when the speaker changed':42s} median {statistics.median(speaker):5.1f} ms, max {max(speaker):5.1f} ms ({len(speaker)} changes)")
PY
