#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a scratch prefix and checks what a desktop needs of it.
set -euo pipefail
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "install check failed: $*" >&2; exit 1; }
libdir=$(cd "$prefix" && ls -d lib*/tavimar | head -n1)
[ -n "$libdir" ] || fail "no program directory under $prefix"
[ -x "$prefix/$libdir/tavimar" ] || fail "program file missing"
[ -f "$prefix/$libdir/libmsc.so" ] || fail "speech library not beside the program"
[ -x "$prefix/$libdir/tavimar-engine" ] || fail "engine worker not beside the speech library"
[ "$(readlink -f "$prefix/bin/tavimar")" = "$(readlink -f "$prefix/$libdir/tavimar")" ] || fail "bin/tavimar does not lead to the program"
id=org.tavimar.Tavimar
desktop="$prefix/share/applications/$id.desktop"
[ -f "$desktop" ] || fail "no desktop entry"
desktop-file-validate "$desktop" || fail "desktop entry does not validate"
grep -qx "Exec=$prefix/$libdir/tavimar" "$desktop" || fail "desktop entry does not start the installed program"
metainfo="$prefix/share/metainfo/$id.metainfo.xml"
[ -f "$metainfo" ] || fail "no AppStream metainfo"
appstreamcli validate --no-net --strict "$metainfo" || fail "metainfo does not validate"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "metainfo does not name the desktop entry"
speechd="$prefix/share/tavimar/speech-dispatcher/tavimar.conf"
[ -f "$speechd" ] || fail "no Speech Dispatcher module configuration"
[ -x "$prefix/$libdir/sd_tavimar" ] || fail "the Speech Dispatcher module is not beside the speech library"
grep -qF "AddModule \"tavimar\" \"$prefix/$libdir/sd_tavimar\" \"$speechd\"" "$speechd" || fail "the configuration names the wrong AddModule line"
# The module finds the library and its data from its installed folder, also when Speech
# Dispatcher runs it through a link in its own module folder.
ln -s "$prefix/$libdir/sd_tavimar" "$prefix/sd_tavimar-link"
printf 'INIT\nQUIT\n' | "$prefix/sd_tavimar-link" "$speechd" | grep -qx "299 OK LOADED SUCCESSFULLY" || fail "the installed module does not start"
for size in 16 24 32 48 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/tavimar.png"
  [ -f "$icon" ] || fail "no ${size}px icon"
  read -r w h < <(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print(*struct.unpack(">II", d[16:24]))' "$icon")
  [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "${size}px icon is ${w}x${h}"
done
echo "install layout OK"
