#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and runs every test: unit, library, widget, sound and
# end-to-end tests; then the unit and library tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer; then a short fuzzing run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"

# No test may touch the system's files; the null device is the one every program relies on.
# Checked whatever the outcome, and loudly, because a broken one breaks the machine.
check_dev_null() {
  if [ ! -c /dev/null ]; then
    echo "!! /dev/null is no longer a character device: a test replaced it" >&2
    exit 1
  fi
}
trap check_dev_null EXIT

"$root/scripts/setup.sh"

echo "== build"
"$root/scripts/build.sh"

echo "== tests"
(cd "$root/build" && ctest --output-on-failure --no-tests=error -j "$jobs")

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVIMAR_SANITIZE=ON \
  -DTAVIMAR_BUILD_GUI=OFF >/dev/null
cmake --build "$root/build-asan" -j "$jobs"
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure --no-tests=error -j "$jobs")

if [ -x "$root/scripts/fuzz.sh" ]; then
  echo "== fuzzing"
  "$root/scripts/fuzz.sh" libmsc "$root"
  "$root/scripts/fuzz.sh" frontend "$root"
  "$root/scripts/fuzz.sh" sdmodule "$root"
  "$root/scripts/fuzz.sh" text "$root"
fi
check_dev_null
echo "== all tests passed"
