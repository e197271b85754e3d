#!/usr/bin/env bash
# cmake --install into a temporary prefix: exactly the expected files, a valid desktop entry,
# icons of the theme's sizes, manual pages, datascript-cli --help; the installed desktop program
# keeps its configuration in the user's folder, with and without XDG_CONFIG_HOME.
# Usage: InstallTest.sh BUILD_DIR WINDOW_DRIVER
set -euo pipefail
build="$1"
driver="$2"
source "$(dirname "$0")/InstalledFiles.sh"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

diff <(expected_files) <(cd "$prefix" && find . -type f -printf '%P\n' | LC_ALL=C sort) ||
    fail "the installation holds other files than expected (diff above: < expected, > installed)"
check_desktop_entry "$prefix/share/applications/datascript.desktop"
check_icons "$prefix/share/icons/hicolor"
check_man_pages "$prefix/share/man/man1"
check_completion "$prefix/share/bash-completion/completions/datascript-cli"
check_cli_help "$prefix/bin/datascript-cli"
check_saving "$prefix/bin/datascript" "$driver" xdg
check_saving "$prefix/bin/datascript" "$driver" home
echo "installed into $prefix and checked"
