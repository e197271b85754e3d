#!/usr/bin/env bash
# Builds datascript-cli.exe and the tests of the libraries below the window for Windows with
# MinGW-w64 (cmake/mingw-w64.cmake) and runs them under Wine: the unit tests as .exe, the ODBC
# tests through Wine's odbc32, unixODBC and the SQLite ODBC driver, and datascript-cli.exe against
# the protocol test server through FreeTDS, beside the Linux program (tests/windows/CliUnderWine.sh).
# Every run has a fresh Wine prefix of its own. Ends with one line: "windows: N passed, N failed,
# N skipped" (test cases of the .exe suites and the checks of the end-to-end run).
# The Linux programs (datascript-cli, tds-test-server) come from $BUILD_DIR (default build-test),
# built there first when missing; the Windows build goes to $WINDOWS_BUILD_DIR (build-windows).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
started=$(date +%s)
host_build="${BUILD_DIR:-$root/build-test}"
build="${WINDOWS_BUILD_DIR:-$root/build-windows}"
jobs=$(nproc)

if [ ! -x "$host_build/cli/datascript-cli" ] || [ ! -x "$host_build/tools/tds-server/tds-test-server" ]; then
    cmake -S "$root" -B "$host_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug
fi
cmake --build "$host_build" --target datascript-cli tds-test-server
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Debug -DDATASCRIPT_WERROR=$([ "${CI:-}" = true ] && echo ON || echo OFF)
cmake --build "$build"
built=$(date +%s)

# A Wine prefix of this run's own, and a unixODBC and FreeTDS setup of its own that Wine's
# odbc32 reaches through libodbc.so.2 (it reads ODBCSYSINI from the Linux environment, which
# Wine hands on): the FreeTDS and SQLite drivers under the names the tests use.
run_folder=$(mktemp -d)
server_pids=()
cleanup() {
    WINEPREFIX="$run_folder/prefix" wineserver -k 2>/dev/null || true
    rm -rf "$run_folder"
}
trap cleanup EXIT
export WINEPREFIX="$run_folder/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export ODBCSYSINI="$run_folder/odbc" ODBCINSTINI=odbcinst.ini ODBCINI="$run_folder/odbc/odbc.ini"
export FREETDSCONF="$run_folder/odbc/freetds.conf"
mkdir -p "$ODBCSYSINI"
library() { find /usr/lib -name "$1" -print -quit 2>/dev/null; }
freetds=$(library libtdsodbc.so)
sqlite=$(library libsqlite3odbc.so)
{
    [ -n "$freetds" ] && printf '[FreeTDS]\nDescription=FreeTDS\nDriver=%s\n\n' "$freetds"
    [ -n "$sqlite" ] && printf '[SQLite3]\nDescription=SQLite3\nDriver=%s\n\n' "$sqlite"
} >"$ODBCSYSINI/odbcinst.ini"
: >"$ODBCINI"
printf '[global]\n\ttds version = 7.4\n\tclient charset = UTF-8\n' >"$FREETDSCONF"
wineboot --init >/dev/null 2>&1 || true
prefix_ready=$(date +%s)

# The .exe suites, in parallel; each writes its results as gtest XML.
results="$build/results"
rm -rf "$results"
mkdir -p "$results"
suites_failed=0
(cd "$run_folder" && ctest --test-dir "$build" --output-on-failure --timeout 900 -j "$jobs") ||
    suites_failed=1
suites_done=$(date +%s)

e2e_log="$run_folder/e2e.log"
e2e_failed=0
DS_TEST_LOCALES="$host_build/tests/e2e/locales" \
    "$root/tests/windows/CliUnderWine.sh" "$host_build/cli/datascript-cli" \
    "$host_build/tools/tds-server/tds-test-server" "$build" "$root/demo/shop.json" |
    tee "$e2e_log" || e2e_failed=1
finished=$(date +%s)

# Counts the test cases of the XML results and the end-to-end checks.
count() { cat "$results"/*.xml 2>/dev/null | grep -o "<testcase [^>]*" | grep -c "$1" || true; }
cases=$(cat "$results"/*.xml 2>/dev/null | grep -c "<testcase " || true)
skipped=$(count 'result="skipped"')
case_failures=$(cat "$results"/*.xml 2>/dev/null | grep -c "<failure " || true)
e2e_passed=$(grep -c '^PASS ' "$e2e_log" || true)
e2e_failures=$(grep -c '^FAIL ' "$e2e_log" || true)
failed_count=$((case_failures + e2e_failures))
# A suite that ended without its results (a crash that Wine reports with exit status 0, such as a
# stack overflow) failed, whatever its exit status said.
for exe in "$build"/tests/windows/*_tests.exe; do
    suite=$(basename "$exe" .exe)
    if [ ! -s "$results/$suite.xml" ]; then
        echo "FAIL $suite: ended without its results"
        failed_count=$((failed_count + 1))
        suites_failed=1
    fi
done
if [ "$suites_failed" -ne 0 ] && [ "$failed_count" -eq 0 ]; then
    failed_count=1  # a suite that failed without a failing case
fi
echo "Windows build $((built - started)) s, Wine prefix $((prefix_ready - built)) s, suites $((suites_done - prefix_ready)) s, datascript-cli.exe end to end $((finished - suites_done)) s"
echo "windows: $((cases - skipped - case_failures + e2e_passed)) passed, $failed_count failed, $skipped skipped"
[ "$suites_failed" -eq 0 ] && [ "$e2e_failed" -eq 0 ]
