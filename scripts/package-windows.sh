#!/usr/bin/env bash
# Builds datascript-cli.exe for Windows in release mode with MinGW-w64 and makes
# datascript-cli-<version>-win64.zip in the current folder (or in OUTPUT_DIR): the program, its
# Chinese messages (locale\zh\LC_MESSAGES\datascript-cli.mo), the MinGW runtime DLLs it imports
# (none while the runtime is linked statically, as cmake/mingw-w64.cmake does) and
# packaging/windows/README.txt. BUILD_DIR chooses the build folder
# (default build-windows-release); SKIP_SETUP=1 skips installing the Debian packages.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
output="$(realpath "${OUTPUT_DIR:-$PWD}")"
if [ "${SKIP_SETUP:-}" != 1 ]; then
    "$root/scripts/setup.sh"
fi
build="${BUILD_DIR:-$root/build-windows-release}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DDATASCRIPT_TESTS=OFF >/dev/null
cmake --build "$build" --target datascript-cli datascript-cli-messages
exe="$build/cli/datascript-cli.exe"
x86_64-w64-mingw32-strip "$exe"
version=$(sed -n 's/^project(datascript VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
name="datascript-cli-$version-win64"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$name"
cp "$exe" "$stage/$name/"
cp "$root/packaging/windows/README.txt" "$stage/$name/"
mkdir -p "$stage/$name/locale/zh/LC_MESSAGES"
cp "$build/cli/locale/zh/LC_MESSAGES/datascript-cli.mo" "$stage/$name/locale/zh/LC_MESSAGES/"
# Every DLL the program imports that MinGW ships (the rest are Windows' own).
for dll in $(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p'); do
    found=$(find /usr/lib/gcc/x86_64-w64-mingw32 /usr/x86_64-w64-mingw32/lib -iname "$dll" \
        -print -quit 2>/dev/null || true)
    if [ -n "$found" ]; then
        cp "$found" "$stage/$name/"
    fi
done
mkdir -p "$output"
rm -f "$output/$name.zip"
(cd "$stage" && zip -qr -X "$output/$name.zip" "$name")
echo "$output/$name.zip"
