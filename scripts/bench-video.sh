#!/usr/bin/env bash
# --video beside the ffmpeg command line's threaded encoder at the same settings: 10 s of play
# at a size, in MP4 and in WebM, the two run by turns so that a drift of the machine's speed
# falls on both. ffmpeg reads the same 10 s from bounce's own lossless MKV (320 x 200), so that
# it starts from the VGA's pixels as bounce does, and scales them by nearest neighbour, the
# cheapest there is. Prints the median wall and processor time of each and their ratio. A
# measurement, not a test. Usage:
#   scripts/bench-video.sh [BUILD] [ROUNDS] [SIZE...]     (default: build 3 1920x1440 4096x3072)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
rounds=${2:-3}
shift $(($# > 2 ? 2 : $#))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1920x1440 4096x3072)
bounce="$build/host/bounce"
data="$build/data"
[ -x "$bounce" ] || { echo "bench-video: build first ($bounce is missing)" >&2; exit 1; }
for tool in ffmpeg /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench-video: needs $tool (scripts/install-deps.sh video-test)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Every run is bounded, so that a stuck encoder cannot hold the measurement for ever.
limit=600

# Bounded too: bounce ends a run cut short by the time-out with 143, not the 124 of --stop-at.
timeout --preserve-status "$limit" "$bounce" --headless --dir "$data" --stop-at 10000 --video "$work/play.mkv" ||
  [ $? -eq 124 ]

# One run: its wall and processor seconds appended to FILE.
timed() {
  local file=$1
  shift
  /usr/bin/time -f '%e %U %S' -o "$work/time" timeout "$limit" "$@" >/dev/null 2>&1 || true
  # A status other than 0, as --stop-at's 124, comes first in its own line.
  tail -1 "$work/time" | awk '{ print $1, $2 + $3 }' >>"$file"
}
median() { sort -n -k"$2" "$1" | awk -v k="$2" '{ v[NR] = $k } END { print v[int((NR + 1) / 2)] }'; }

printf '%-18s %12s %12s %12s %12s %8s\n' "10 s of play" "bounce wall" "ffmpeg wall" "bounce cpu" "ffmpeg cpu" "wall"
for size in "${sizes[@]}"; do
  scale="scale=${size/x/:}:flags=neighbor"
  for format in mp4 webm; do
    if [ "$format" = mp4 ]; then
      codec=(-c:v libx264 -preset veryfast -crf 18 -c:a aac -b:a 96k)
    else
      codec=(-c:v libvpx-vp9 -b:v 0 -crf 30 -deadline realtime -cpu-used 8 -row-mt 1 -c:a libopus -b:a 96k)
    fi
    : >"$work/a"
    : >"$work/b"
    for _ in $(seq "$rounds"); do
      timed "$work/a" "$bounce" --headless --dir "$data" --stop-at 10000 --video "$work/a.$format" \
        --video-size "$size"
      timed "$work/b" ffmpeg -v error -y -i "$work/play.mkv" -vf "$scale" -pix_fmt yuv420p -g 280 \
        "${codec[@]}" "$work/b.$format"
    done
    aw=$(median "$work/a" 1)
    bw=$(median "$work/b" 1)
    printf '%-18s %11.2fs %11.2fs %11.2fs %11.2fs %7.2fx\n' "$size $format" "$aw" "$bw" \
      "$(median "$work/a" 2)" "$(median "$work/b" 2)" "$(awk -v a="$aw" -v b="$bw" 'BEGIN { print a / b }')"
  done
done
echo "($rounds rounds by turns, medians; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))"
