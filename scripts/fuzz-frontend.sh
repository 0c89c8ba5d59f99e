#!/usr/bin/env bash
# Builds the Chinese front end's fuzz target with clang and runs it for a short while.
# Usage: scripts/fuzz-frontend.sh [repo-root]   (default: the repository holding this script)
# Fails when the fuzzer finds a crash, a hang, a leak or a sanitizer report.
set -euo pipefail

repo="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
build="$repo/build-fuzz"
seconds="${FUZZ_SECONDS:-20}"

CC=clang CXX=clang++ cmake -S "$repo" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIMAR_FUZZ=ON -DTAVIMAR_BUILD_GUI=OFF >/dev/null
cmake --build "$build" --target frontend_fuzz -j2

fuzzer="$(find "$build" -type f -name frontend_fuzz -perm -u+x | head -n 1)"
[ -n "$fuzzer" ] || { echo "fuzz-frontend: frontend_fuzz was not built" >&2; exit 1; }

# Seeds: everyday Chinese with numbers, Latin words, traditional characters and marks.
corpus="$build/frontend-corpus"
mkdir -p "$corpus"
printf '第3章写于2019年，银行行长说：“一样不要！”' >"$corpus/news"
printf '他長得很高，頭髮很長。Hello e-mail 3.14%%' >"$corpus/traditional"
printf '一一一不不不十一月一日\xed\xa0\x80\xff' >"$corpus/tones"
printf '？！……，。、；：「」《》' >"$corpus/marks"

log="$build/frontend-fuzz.log"
if ! "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$build/" "$corpus" >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "fuzz-frontend: the fuzzer found a failure; the input is in $build/" >&2
  exit 1
fi
tail -n 12 "$log"
echo "fuzz-frontend: no crash in ${seconds}s"
