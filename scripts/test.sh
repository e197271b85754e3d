#!/usr/bin/env bash
# Installs what is needed, builds the test configuration (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test; then the Windows build's tests under Wine
# (scripts/test-windows.sh), whose last line sums them up. SKIP_WINDOWS=1 leaves those out.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
build="${BUILD_DIR:-$root/build-test}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDATASCRIPT_SANITIZE=ON \
    -DDATASCRIPT_WERROR=$([ "${CI:-}" = true ] && echo ON || echo OFF)
cmake --build "$build"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
ctest --test-dir "$build" --output-on-failure --timeout 600 -j "$(nproc)"
if [ "${SKIP_WINDOWS:-}" != 1 ]; then
    BUILD_DIR="$build" "$root/scripts/test-windows.sh"
fi
