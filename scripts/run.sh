#!/usr/bin/env bash
# Installs what is needed, builds the program in release mode and starts it through
# scripts/launch.sh: with the Conn.ini beside it, else on the bundled demo database.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
build="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target datascript tds-test-server
exec "$root/scripts/launch.sh" "$build"
