#!/usr/bin/env bash
# Installs what is needed, builds the programs in release mode and starts the window through
# scripts/launch.sh: with the Conn.ini beside it, else on the bundled demo database.
#
# It builds what `cmake --install` installs (both programs, the icons, the manual pages) and the
# demo's test server, so that `cmake --install build --prefix P` works after it. BUILD_DIR
# names another build folder (default: build); DATASCRIPT_BUILD_ONLY=1 builds without starting
# the window.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
build="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target datascript-installable tds-test-server
if [ -n "${DATASCRIPT_BUILD_ONLY:-}" ]; then
    exit 0
fi
exec "$root/scripts/launch.sh" "$build"
