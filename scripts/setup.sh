#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the program need, the Windows
# build's too (MinGW-w64, its zlib and Wine for scripts/test-windows.sh, zip for
# scripts/package-windows.sh): zlib and libzstd for compressed scripts, gettext for the Chinese
# messages of datascript-cli (the tests make a zh_CN.UTF-8 locale of their own from locales),
# tmux for the test of the progress bar on a terminal.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    unixodbc unixodbc-dev odbcinst libsqliteodbc tdsodbc freetds-bin
    libsodium-dev nlohmann-json3-dev libcli11-dev zlib1g-dev libzstd-dev gettext locales
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    sqlite3 libsqlite3-dev
    xvfb xauth fonts-wqy-microhei desktop-file-utils qt6-translations-l10n tmux
    clang libclang-rt-dev
    unicode-data
    g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 wine zip
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Debian's tdsodbc leaves the FreeTDS ODBC driver unregistered: register it with unixODBC under
# the name "FreeTDS", once (the data module finds SQL Server drivers by that name).
if ! odbcinst -q -d -n FreeTDS >/dev/null 2>&1; then
    "${sudo_cmd[@]}" odbcinst -i -d -f /usr/share/tdsodbc/odbcinst.ini >/dev/null
fi
