#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Not a test: a 1 MB Chinese text made into an audiobook by tavimar-say in each format (WAV,
# FLAC, Ogg Vorbis, Opus, MP3) with --jobs 2: wall time, CPU time, peak memory, how many times
# real time and how many times the WAV's wall time. Then whether Opus with --jobs 1 is the same
# file, how near each lossy file stays to the WAV (opus-settings.cpp compare), libopus's speed
# and quality per application and complexity on ten minutes of the book (opus-settings.cpp
# sweep), and espeak-ng -f writing a WAV of the same text.
#   bench/book/run.sh [BUILD_DIR] [WORK_DIR]
# BENCH_BYTES (default 1048576) sets the size of the text, for a quicker run; BENCH_JOBS
# (default 2) the jobs; BENCH_FORMATS (default "wav flac ogg opus mp3") the formats;
# SAY_BEFORE another tavimar-say (say, an older build copied beside libmsc.so) timed beside it.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
work="${2:-$(mktemp -d /tmp/tavimar-book-bench.XXXXXX)}"
mkdir -p "$work"
say="$build/tavimar-say"
[ -x "$say" ] || { echo "build tavimar-say first ($say)" >&2; exit 1; }
jobs="${BENCH_JOBS:-2}"
formats="${BENCH_FORMATS:-wav flac ogg opus mp3}"
tool="$work/opus-settings"
c++ -O2 -std=c++20 "$root/bench/book/opus-settings.cpp" -o "$tool" $(pkg-config --cflags --libs opus sndfile)

bytes="${BENCH_BYTES:-1048576}"
# The corpus sentences without their segmentation marks, repeated up to the size, cut at a line end.
text="$work/book.txt"
corpus="$root/frontend/data/cpp/dev.sent"
: > "$text.all"
while [ "$(stat -c %s "$text.all")" -lt "$bytes" ]; do sed 's/▁//g' "$corpus" >> "$text.all"; done
head -c "$bytes" "$text.all" | sed '$d' > "$text"
rm -f "$text.all"
echo "text: $(stat -c %s "$text") bytes, $(wc -l < "$text") lines; --jobs $jobs; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

wav_wall=
audio_seconds=
measure() { # name, command...
  local name="$1"; shift
  /usr/bin/time -f "%e %U %S %M" -o "$work/$name.time" "$@" > /dev/null 2> "$work/$name.err" \
    || { echo "$name failed: $(tail -1 "$work/$name.err")" >&2; return 1; }
  read -r wall user sys rss < "$work/$name.time"
  printf '%-26s %8.1f s wall %8.1f s CPU %7.1f MB peak' "$name" "$wall" "$(echo "$user + $sys" | bc)" "$(echo "$rss / 1024" | bc -l)"
}
speed() { # wall seconds of the last measure: times real time, times the WAV's
  read -r wall _ < "$1"
  printf '  %6.0fx real time' "$(echo "$audio_seconds / $wall" | bc -l)"
  [ -n "$wav_wall" ] && printf '  %5.2fx the WAV' "$(echo "$wall / $wav_wall" | bc -l)"
  echo
}

# The WAV first: the audio's length, and the wall time the others are held against.
measure "WAV" "$say" -f "$text" -o "$work/book.wav" --jobs "$jobs" --subtitles "$work/book.srt"
audio_seconds="$(soxi -D "$work/book.wav")"
speed "$work/WAV.time"
read -r wav_wall _ < "$work/WAV.time"
echo "  $(echo "$audio_seconds / 3600" | bc -l | xargs printf '%.2f') h of audio"
for format in $formats; do
  [ "$format" = wav ] && continue
  for who in before after; do
    bin="$say"
    if [ "$who" = before ]; then
      [ -n "${SAY_BEFORE:-}" ] || continue
      bin="$SAY_BEFORE"
    fi
    name="$format${SAY_BEFORE:+ ($who)}"
    out="$work/book-$who.$format"
    measure "$name" "$bin" -f "$text" -o "$out" --jobs "$jobs" && speed "$work/$name.time"
    [ "$format" = flac ] && continue
    echo "  $(( $(stat -c %s "$out") / 1024 )) KB; against the WAV: $("$tool" compare "$work/book.wav" "$out")"
  done
done

if [[ " $formats " == *" opus "* ]]; then
  measure "opus --jobs 1" "$say" -f "$text" -o "$work/book-j1.opus" --jobs 1 && speed "$work/opus --jobs 1.time"
  cmp -s "$work/book-j1.opus" "$work/book-after.opus" && echo "  the same file as with --jobs $jobs" \
    || echo "  NOT the same file as with --jobs $jobs"
fi

echo "libopus alone on the first ten minutes, one thread:"
sox "$work/book.wav" "$work/ten.wav" trim 0 600
for kbps in 32 48; do "$tool" sweep "$work/ten.wav" "$kbps"; done

# Like for like with espeak-ng: the synthesis alone, into a WAV.
if command -v espeak-ng > /dev/null; then
  measure "espeak-ng -f (WAV)" espeak-ng -v cmn -f "$text" -w "$work/espeak.wav"
  echo "  $(soxi -D "$work/espeak.wav" | awk '{printf "%.2f", $1/3600}') h of audio, $(( $(stat -c %s "$work/espeak.wav") / 1048576 )) MB WAV"
fi
echo "files in $work"
