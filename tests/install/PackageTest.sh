#!/usr/bin/env bash
# Builds the Debian package with scripts/package.sh, checks its contents and control fields,
# installs it with dpkg -i, runs the installed programs from /usr/bin and removes the package
# again. It changes the real system, so it needs root (skipped otherwise), runs one at a time on
# the machine (a lock), never replaces a datascript package that it did not install itself, and
# purges its own installation when it ends, also after a failure.
# Usage: PackageTest.sh SOURCE_DIR PACKAGE_BUILD_DIR WINDOW_DRIVER
set -euo pipefail
source_dir="$1"
package_build="$2"
driver="$3"
source "$(dirname "$0")/InstalledFiles.sh"

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: installing the package with dpkg -i needs root"
    exit 77
fi
lock_dir=/run/lock
[ -d "$lock_dir" ] || lock_dir=/tmp  # containers may lack /run/lock
lock="$lock_dir/datascript-package-test.lock"
ours=/var/tmp/datascript-package-test.installed  # present while this test's package is installed
work="$(mktemp -d)"
we_installed=0
cleanup() {
    if [ "$we_installed" = 1 ]; then
        run_dpkg --purge datascript || echo "could not purge the test's datascript package" >&2
        rm -f "$ours"
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap "exit 1" INT TERM HUP  # so that cleanup runs when the test is stopped
exec 9>"$lock"
flock -w 600 9 || fail "another package test still holds $lock"

# dpkg, waiting while another process (apt, say) holds the package database's lock.
run_dpkg() {
    local log="$work/dpkg.log"
    for _ in $(seq 240); do
        if dpkg "$@" >"$log" 2>&1; then
            return 0
        fi
        grep -q "lock" "$log" || break
        sleep 0.5
    done
    cat "$log" >&2
    return 1
}
installed() { dpkg-query -W -f='${Status}' datascript 2>/dev/null | grep -q "ok installed"; }
if installed; then
    if [ -f "$ours" ] && [ "$(stat -c %u "$ours")" = 0 ]; then
        echo "removing the package left installed by an interrupted run"
        run_dpkg --purge datascript || fail "cannot purge the package of the interrupted run"
        rm -f "$ours"
    else
        echo "SKIP: a datascript package is installed on this machine; the test does not replace it"
        exit 77
    fi
fi

OUTPUT_DIR="$work" SKIP_SETUP=1 BUILD_DIR="$package_build" "$source_dir/scripts/package.sh" \
    >"$work/package.log" 2>&1 || fail "scripts/package.sh failed: $(tail -30 "$work/package.log")"
packages=("$work"/datascript_*_*.deb)
[ ${#packages[@]} = 1 ] && [ -f "${packages[0]}" ] || fail "no single package in $work"
deb="${packages[0]}"

# Contents: the files of an installation below /usr, owned by root, nothing else.
diff <(expected_files | sed 's|^|usr/|') \
    <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | LC_ALL=C sort) ||
    fail "the package holds other files than expected (diff above: < expected, > packaged)"
dpkg-deb -c "$deb" | awk '$2 != "root/root" {exit 1}' || fail "files not owned by root"

# Control: the runtime libraries as Depends, the driver, font and Qt's translations as Recommends, and no
# maintainer scripts (the packages that own the menu, icon and manual caches refresh them).
depends="$(dpkg-deb -f "$deb" Depends)"
for package in libqt6widgets6 libodbc2 libsodium23; do
    grep -qE "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done
[ "$(dpkg-deb -f "$deb" Recommends)" = "tdsodbc, fonts-wqy-microhei, qt6-translations-l10n" ] ||
    fail "Recommends: $(dpkg-deb -f "$deb" Recommends)"
control_files="$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' |
    LC_ALL=C sort | tr '\n' ' ')"
[ "$control_files" = "control md5sums " ] || fail "maintainer scripts in the package: $control_files"

touch "$ours"
we_installed=1
run_dpkg -i "$deb" || fail "dpkg -i failed"
dpkg -V datascript || fail "the installed files differ from the package"
check_desktop_entry /usr/share/applications/datascript.desktop
check_cli_help /usr/bin/datascript-cli
check_completion /usr/share/bash-completion/completions/datascript-cli
check_saving /usr/bin/datascript "$driver" xdg
dpkg -V datascript || fail "running the programs changed the installed files"

we_installed=0
run_dpkg --purge datascript || fail "dpkg --purge failed"
rm -f "$ours"
[ ! -e /usr/bin/datascript ] && [ ! -e /usr/share/datascript ] ||
    fail "files were left behind after purging"
echo "built, checked, installed, ran and purged $(basename "$deb")"
