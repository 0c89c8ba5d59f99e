#!/usr/bin/env bash
# Builds the speech library's fuzz target with clang and runs it for a short while.
# Usage: scripts/fuzz-libmsc.sh [repo-root]   (default: the repository holding this script)
# Fails when the fuzzer finds a crash, a leak or a sanitizer report.
set -euo pipefail

repo="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
build="$repo/build-fuzz"
seconds="${FUZZ_SECONDS:-20}"

CC=clang CXX=clang++ cmake -S "$repo" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIMAR_FUZZ=ON -DTAVIMAR_BUILD_GUI=OFF >/dev/null
cmake --build "$build" --target libmsc_fuzz -j2

fuzzer="$(find "$build" -type f -name libmsc_fuzz -perm -u+x | head -n 1)"
[ -n "$fuzzer" ] || { echo "fuzz-libmsc: libmsc_fuzz was not built" >&2; exit 1; }

# Seeds: the texts the program really sends, so the fuzzer starts from valid input.
corpus="$build/libmsc-corpus"
mkdir -p "$corpus"
printf '\000server_url=localhost:80/index.htm,appid=b3d91a06,timeout=10000,coding_libs=speex.dll,max_text_size=2048' >"$corpus/config"
printf '\001ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=speex;7,auf=audio/L16;rate=16000' >"$corpus/params"
printf '\002\xc4\xe3\xba\xc3Windows 10\xa1\xa3' >"$corpus/gbk"
printf '\002<speak xml:lang="zh-CN">\xe4\xbd\xa0\xe5\xa5\xbd<break time="1s"/></speak>' >"$corpus/ssml"
printf '\022\xff\xfe\x60\x4f\x7d\x59' >"$corpus/utf16"

log="$build/libmsc-fuzz.log"
if ! "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/" "$corpus" >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "fuzz-libmsc: the fuzzer found a failure; the input is in $build/" >&2
  exit 1
fi
tail -n 12 "$log"
echo "fuzz-libmsc: no crash in ${seconds}s"
