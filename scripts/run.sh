#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tavimar.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" program
exec "$root/build/tavimar" "$@"
