#!/usr/bin/env bash
# Configures and builds into build/ (the program directory: tavimar and libmsc.so side by side).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIMAR_BUILD_GUI=ON >/dev/null
cmake --build "$root/build" -j "$(nproc)"
