#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang and libFuzzer (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS seconds (default 60), starting from its
# corpus in fuzz/corpus/. Inputs found on the way are kept in the run's folder (printed at the
# end), not in the repository; a failing input is saved there as crash-* and ends the script
# with an error.
#
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
case "$seconds" in
    '' | *[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS]" >&2; exit 2 ;;
esac
"$root/scripts/setup.sh"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
targets=(connection_string parameter_parser line_reader password_entries)

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DDATASCRIPT_SANITIZE=ON -DDATASCRIPT_FUZZ=ON -DDATASCRIPT_TESTS=OFF >/dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz_}"

work="$(mktemp -d "${TMPDIR:-/tmp}/datascript-fuzz.XXXXXX")"
export ASAN_OPTIONS="detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
total=0
for target in "${targets[@]}"; do
    mkdir -p "$work/$target"
    log="$work/$target.log"
    # New inputs go to the first folder; the repository's corpus is only read.
    if ! "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$work/$target/" "$work/$target" "$root/fuzz/corpus/$target" \
        >"$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "fuzz_$target failed; its input is in $work/$target/" >&2
        exit 1
    fi
    runs="$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log" | tail -n 1)"
    echo "fuzz_$target: ${runs:-0} runs in $seconds s"
    total=$((total + ${runs:-0}))
done
echo "all targets: $total runs; new inputs in $work"
