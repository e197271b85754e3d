#!/usr/bin/env bash
# Builds the programs in release mode and makes the Debian package datascript_<version>_<arch>.deb
# with cpack, in the current folder (or in OUTPUT_DIR). Install it with
#     sudo apt install ./datascript_*.deb
# BUILD_DIR chooses the build folder (default build-package); SKIP_SETUP=1 skips installing the
# build's Debian packages (for callers that already did).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
output="$(realpath "${OUTPUT_DIR:-$PWD}")"
if [ "${SKIP_SETUP:-}" != 1 ]; then
    "$root/scripts/setup.sh"
fi
build="${BUILD_DIR:-$root/build-package}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDATASCRIPT_TESTS=OFF \
    -DDATASCRIPT_SANITIZE=OFF >/dev/null
cmake --build "$build"
rm -rf "$build/package"
(cd "$build" && cpack -G DEB -B "$build/package" >/dev/null)
shopt -s nullglob
packages=("$build/package"/datascript_*.deb)
if [ ${#packages[@]} -ne 1 ]; then
    echo "cpack made ${#packages[@]} packages instead of one" >&2
    exit 1
fi
mkdir -p "$output"
cp "${packages[0]}" "$output/"
echo "$output/$(basename "${packages[0]}")"
