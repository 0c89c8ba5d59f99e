#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds one part's fuzz targets with clang and runs each for a short while, from seeds that
# start it on the input it really meets.
#   frontend  the Chinese front end
#   libmsc    the speech library's parsers, and SSML through its exports with real espeak-ng
#   sdmodule  the Speech Dispatcher module's protocol and message handling
#   text      the text layer both share: the SSML lexer and writer, and where sentences end
# Usage: scripts/fuzz.sh frontend|libmsc|sdmodule|text [repo-root]   (default: the repository holding this script)
# Fails when a fuzzer finds a crash, a hang, a leak or a sanitizer report.
set -euo pipefail

usage() {
  echo "usage: $0 frontend|libmsc|sdmodule|text [repo-root]" >&2
  exit 2
}
if [ $# -lt 1 ] || [ $# -gt 2 ]; then usage; fi
part="$1"
case "$part" in
  frontend) targets=(frontend_fuzz) ;;
  libmsc) targets=(libmsc_fuzz libmsc_ssml_fuzz) ;;
  sdmodule) targets=(sdmodule_fuzz) ;;
  text) targets=(text_fuzz) ;;
  *) usage ;;
esac

repo="${2:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
build="$repo/build-fuzz"
seconds="${FUZZ_SECONDS:-20}"

CC=clang CXX=clang++ cmake -S "$repo" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIMAR_FUZZ=ON -DTAVIMAR_BUILD_GUI=OFF >/dev/null
cmake --build "$build" --target "${targets[@]}" -j2

find_fuzzer() {
  local found
  found="$(find "$build" -type f -name "$1" -perm -u+x | head -n 1)"
  [ -n "$found" ] || { echo "fuzz: $1 was not built" >&2; exit 1; }
  echo "$found"
}

# Runs one fuzzer over its seed folder; stops the script on a finding.
run_fuzzer() {
  local name="$1" corpus="$2" fuzzer log="$build/$1.log"
  shift 2
  fuzzer="$(find_fuzzer "$name")"
  if ! "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$build/" "$@" "$corpus" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "fuzz: $name found a failure; the input is in $build/" >&2
    exit 1
  fi
  tail -n 12 "$log"
  echo "fuzz: $name: no crash in ${seconds}s"
}

fuzz_frontend() {
  # Seeds: everyday Chinese with numbers, Latin words, traditional characters and marks.
  local corpus="$build/frontend-corpus"
  mkdir -p "$corpus"
  printf '第3章写于2019年，银行行长说：“一样不要！”' >"$corpus/news"
  printf '他長得很高，頭髮很長。Hello e-mail 3.14%%' >"$corpus/traditional"
  printf '一一一不不不十一月一日\xed\xa0\x80\xff' >"$corpus/tones"
  printf '？！……，。、；：「」《》' >"$corpus/marks"
  printf '# readings\n\xe5\x8d\x95\xe9\x9b\xaa\tshan4 xue3\nbad line\n\000\x03\x04\xe8\xaf\xb7\xe5\x8d\x95\xe9\x9b\xaa\xe5\x88\xb03\xe5\x8f\xb7' >"$corpus/readings"
  run_fuzzer frontend_fuzz "$corpus" -max_len=4096
}

fuzz_libmsc() {
  # Seeds: the texts the program really sends, so the fuzzer starts from valid input.
  local corpus="$build/libmsc-corpus"
  mkdir -p "$corpus"
  printf '\000server_url=localhost:80/index.htm,appid=b3d91a06,timeout=10000,coding_libs=speex.dll,max_text_size=2048' >"$corpus/config"
  printf '\001ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=speex;7,auf=audio/L16;rate=16000' >"$corpus/params"
  printf '\002\xc4\xe3\xba\xc3Windows 10\xa1\xa3' >"$corpus/gbk"
  printf '\004<speak xml:lang="zh-CN">\xe4\xbd\xa0\xe5\xa5\xbd<break time="1s"/></speak>' >"$corpus/ssml"
  printf '\026\xff\xfe\x60\x4f\x7d\x59' >"$corpus/utf16"
  run_fuzzer libmsc_fuzz "$corpus"

  # Seeds for SSML: documents that try to make the engine load a file or run a program,
  # or that a careless parser chokes on. The first byte picks the voice.
  local ssml="$build/libmsc-ssml-corpus"
  mkdir -p "$ssml"
  printf '\000<speak><audio src="/etc/passwd">fallback</audio></speak>' >"$ssml/audio"
  printf '\001<speak><audio src="/etc/hostname"><audio src="/etc/passwd">inner</audio>outer</audio></speak>' >"$ssml/nested-audio"
  printf '\002<!DOCTYPE speak [<!ENTITY x SYSTEM "/etc/passwd"><!ENTITY l "&x;&x;&x;">]><speak>&l;&x;</speak>' >"$ssml/doctype"
  printf '\003<speak><voice name="../../etc">hello</voice><voice xml:lang="../../etc/passwd">x</voice></speak>' >"$ssml/voice-path"
  printf '\000<speak xml:lang="zh-CN">\xe4\xbd\xa0<break time="1s"/><say-as interpret-as="telephone">4008001234</say-as><prosody rate="fast"' >"$ssml/unterminated"
  printf '\004<speak><sub alias="x">y</sub><![CDATA[<audio src="/etc/passwd"/>]]><!-- <audio src="/etc/passwd"/> --><?xml-stylesheet href="/etc/passwd"?></speak>' >"$ssml/markup"
  printf '\006<speak>\xe8\xaf\xb7<phoneme alphabet="x-pinyin" ph="shan4 xue3">\xe5\x8d\x95\xe9\x9b\xaa</phoneme><phoneme alphabet="x-pinyin" ph="a1">3\xe5\x8f\xb7</phoneme></speak>' >"$ssml/phoneme"
  { printf '\005'; for _ in $(seq 10000); do printf '<prosody rate="fast">'; done; printf 'deep'; } >"$ssml/deep"
  # Every input goes through espeak-ng, so inputs stay short enough for many runs; the
  # deep seed is cut to a few hundred levels, still past every bound of the filter.
  run_fuzzer libmsc_ssml_fuzz "$ssml" -max_len=8192
}

fuzz_sdmodule() {
  # Seeds: a session as Speech Dispatcher holds it, and messages with marks, entities and
  # broken markup.
  local corpus="$build/sdmodule-corpus"
  mkdir -p "$corpus"
  printf 'INIT\nAUDIO\naudio_output_method=server\n.\nSET\nlanguage=zh\npunctuation_mode=some\nrate=-20\n.\nSPEAK\n<speak>\xe4\xbd\xa0\xe5\xa5\xbd<mark name="__spd_0"/> 3.5%%</speak>\n.\nSTOP\nQUIT\n' >"$corpus/session"
  printf 'CHAR\n&lt;\n.\nKEY\nshift_control_kp-enter\n.\nSOUND_ICON\nbell\n.\n' >"$corpus/keys"
  printf '<speak><prosody pitch="+10%%"><s>a<mark name="m"/>b</s></prosody><!-- x --><mark name=\x27y' >"$corpus/markup"
  printf 'SPEAK\n..\n\xff\xfe\xc0\xaf&#x110000;&#0;&amp\n.\n' >"$corpus/hostile"
  run_fuzzer sdmodule_fuzz "$corpus" -max_len=16384
}

fuzz_text() {
  # Seeds: documents as the program and Speech Dispatcher write them, and the markup a
  # careless reader gets wrong.
  local corpus="$build/text-corpus"
  mkdir -p "$corpus"
  printf '<speak xml:lang="zh-CN">\xe4\xbd\xa0\xe5\xa5\xbd\xe3\x80\x82<mark name="__spd_0"/>Hello. 3.14<break time="1s"/></speak>' >"$corpus/speak"
  printf '<!DOCTYPE s [<!ENTITY e "<x>">]><s a=\x27&lt;\x27 b=c d>&e;&#x4e2d;&#0;&amp<![CDATA[<b>]]><!-- c --><?p?></s' >"$corpus/markup"
  printf '<phoneme alphabet="x-pinyin" ph="shan4 xue3">\xe5\x8d\x95\xe9\x9b\xaa</phoneme>\xe2\x80\xa6\xef\xbc\x81\xe2\x80\x9d\n' >"$corpus/phoneme"
  run_fuzzer text_fuzz "$corpus" -max_len=8192
}

"fuzz_$part"
