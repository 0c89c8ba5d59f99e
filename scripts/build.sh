#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures and builds into build/ (the program directory: tavimar and libmsc.so side by side).
# With "program", builds only what the program needs to start; otherwise everything, tests
# and benchmarks included.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
target=()
[ "${1:-}" = program ] && target=(--target program_directory)
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIMAR_BUILD_GUI=ON >/dev/null
cmake --build "$root/build" -j "$(nproc)" "${target[@]}"
