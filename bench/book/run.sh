#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Not a test: a 1 MB Chinese text made into an Opus audiobook by tavimar-say with --jobs 1 and
# --jobs 2, and into a WAV, side by side with espeak-ng -f writing a WAV of the same text: wall
# time, CPU time, peak memory and the hours of audio made.
#   bench/book/run.sh [BUILD_DIR] [WORK_DIR]
# BENCH_BYTES (default 1048576) sets the size of the text, for a quicker run.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
work="${2:-$(mktemp -d /tmp/tavimar-book-bench.XXXXXX)}"
mkdir -p "$work"
say="$build/tavimar-say"
[ -x "$say" ] || { echo "build tavimar-say first ($say)" >&2; exit 1; }

bytes="${BENCH_BYTES:-1048576}"
# The corpus sentences without their segmentation marks, repeated up to the size, cut at a line end.
text="$work/book.txt"
corpus="$root/frontend/data/cpp/dev.sent"
: > "$text.all"
while [ "$(stat -c %s "$text.all")" -lt "$bytes" ]; do sed 's/▁//g' "$corpus" >> "$text.all"; done
head -c "$bytes" "$text.all" | sed '$d' > "$text"
rm -f "$text.all"
echo "text: $(stat -c %s "$text") bytes, $(wc -l < "$text") lines"

measure() { # name, command...
  local name="$1"; shift
  /usr/bin/time -f "%e %U %S %M" -o "$work/$name.time" "$@" > /dev/null 2> "$work/$name.err" \
    || { echo "$name failed: $(tail -1 "$work/$name.err")" >&2; return 1; }
  read -r wall user sys rss < "$work/$name.time"
  printf '%-22s %9.1f s wall %9.1f s CPU %8.1f MB peak' "$name" "$wall" "$(echo "$user + $sys" | bc)" "$(echo "$rss / 1024" | bc -l)"
}

audio_hours_srt() { # the last end time of an SRT, in hours
  tail -n 4 "$1" | grep -- '-->' | sed 's/.*--> //' | awk -F'[:,]' '{printf "%.2f", ($1*3600+$2*60+$3+$4/1000)/3600}'
}

for jobs in 1 2; do
  measure "tavimar-say --jobs $jobs" "$say" -f "$text" -o "$work/book-j$jobs.opus" --jobs "$jobs" --subtitles "$work/book-j$jobs.srt"
  echo "  $(audio_hours_srt "$work/book-j$jobs.srt") h of audio, $(( $(stat -c %s "$work/book-j$jobs.opus") / 1048576 )) MB Opus"
done
# Ogg streams carry a random serial number: the subtitles show whether the audio is the same.
cmp -s "$work/book-j1.srt" "$work/book-j2.srt" && echo "--jobs 1 and --jobs 2 gave the same sentence times" \
  || echo "--jobs 1 and --jobs 2 gave different sentence times"
# Like for like with espeak-ng: the synthesis alone, into a WAV.
measure "tavimar-say (WAV)" "$say" -f "$text" -o "$work/book.wav" --jobs 1
echo "  $(soxi -D "$work/book.wav" | awk '{printf "%.2f", $1/3600}') h of audio"
measure "espeak-ng -f (WAV)" espeak-ng -v cmn -f "$text" -w "$work/espeak.wav"
echo "  $(soxi -D "$work/espeak.wav" | awk '{printf "%.2f", $1/3600}') h of audio, $(( $(stat -c %s "$work/espeak.wav") / 1048576 )) MB WAV"
echo "files in $work"
