#!/usr/bin/env bash
# What the README promises a new user: scripts/run.sh (here told to build without starting the
# window, in a build folder of the test's own) followed by cmake --install into a prefix gives
# the whole installation, and the installed program's first start asks for a connection.
# Usage: RunScriptInstallTest.sh SOURCE_DIR WINDOW_DRIVER
set -euo pipefail
source_dir="$1"
driver="$2"
source "$(dirname "$0")/InstalledFiles.sh"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

BUILD_DIR="$work/build" DATASCRIPT_BUILD_ONLY=1 "$source_dir/scripts/run.sh" >"$work/run.log" 2>&1 ||
    fail "scripts/run.sh ended with $?: $(tail -30 "$work/run.log")"
cmake --install "$work/build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
    fail "cmake --install after scripts/run.sh ended with $?: $(cat "$work/install.log")"

diff <(expected_files) <(cd "$work/prefix" && find . -type f -printf '%P\n' | LC_ALL=C sort) ||
    fail "the installation holds other files than expected (diff above: < expected, > installed)"
check_cli_help "$work/prefix/bin/datascript-cli"
check_saving "$work/prefix/bin/datascript" "$driver" xdg
echo "scripts/run.sh, then cmake --install into $work/prefix, checked"
