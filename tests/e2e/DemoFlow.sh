#!/usr/bin/env bash
# The demo flow through scripts/launch.sh, what scripts/run.sh runs once it has built: the first
# start without a Conn.ini opens the demo database; "保存配置" there keeps the lists and writes no
# Conn.ini (the demo's server ends with the run); the next start opens the demo again, shows the
# saved lists and no failure box. The real desktop program runs offscreen with the window driver
# preloaded (tests/install/WindowDriver.cpp).
# Usage: DemoFlow.sh SOURCE_DIR PROGRAM TDS_SERVER WINDOW_DRIVER
set -euo pipefail
source_dir="$1"
program="$2"
server="$3"
driver="$4"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A build folder as launch.sh expects it. The program stays in app/ (its configuration folder);
# app/datascript is a wrapper that preloads the driver into it alone.
build="$work/build"
mkdir -p "$build/app" "$build/tools/tds-server" "$work/config"
cp "$program" "$build/app/datascript.program"
ln -s "$server" "$build/tools/tds-server/tds-test-server"
cat >"$build/app/datascript" <<WRAPPER
#!/usr/bin/env bash
LD_PRELOAD="$driver" ASAN_OPTIONS="verify_asan_link_order=0\${ASAN_OPTIONS:+:\$ASAN_OPTIONS}" \\
    exec "$build/app/datascript.program"
WRAPPER
chmod +x "$build/app/datascript"

# Starts through launch.sh; the driver clicks the buttons named in $1, then "保存配置".
start() {
    : >"$work/log"
    env -u DATASCRIPT_DEMO_CONNECTION HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
        QT_QPA_PLATFORM=offscreen \
        DATASCRIPT_WINDOW_DRIVER_LOG="$work/log" DATASCRIPT_WINDOW_DRIVER_CLICKS="$1" \
        timeout 90 "$source_dir/scripts/launch.sh" "$build" 2>"$work/stderr" ||
        fail "launch.sh ended with $?: $(cat "$work/log" "$work/stderr")"
}
logged() {
    grep -F -x -q -- "$1" "$work/log" || fail "no line \"$1\" in: $(cat "$work/log")"
}
# The caption names the demo's server (a free port each run) and database.
demo_caption() {
    grep -E -x -q "window 数据脚本生成工具 — 127\.0\.0\.1,[0-9]+ / DemoShop（演示数据库）" "$work/log" ||
        fail "no demo caption in: $(cat "$work/log")"
}
no_failure_box() {
    ! grep "^box " "$work/log" | grep -q "失败" || fail "a failure box: $(cat "$work/log")"
}

# The entries of a list file, joined by "|" as the driver logs a list.
entries() {
    tr -d '\r' <"$build/app/$1" | paste -sd '|'
}
saved_demo="演示数据库的连接只用于本次运行，未保存到配置文件Conn.ini；下次启动仍打开演示数据库\n\n要导出脚本的表的列表配置已保存到配置文件TablesList.ini"

# First start: the demo; ">>", "生成新增列表", then the save.
start "addAllButton buildInsertOrderButton"
demo_caption
tables="$(sed -n 's/^list databaseTables\t//p' "$work/log")"
[[ "$tables" == Categories\|Customers\|* ]] || fail "the demo's tables: $tables"
grep -F -q "	$saved_demo" "$work/log" || fail "no confirmation of the demo's save: $(cat "$work/log")"
no_failure_box
[ ! -e "$build/app/Conn.ini" ] || fail "a Conn.ini was written: $(cat "$build/app/Conn.ini")"
[ "$(entries TablesList.ini)" = "$tables" ] || fail "TablesList.ini: $(entries TablesList.ini)"
insert_order="$(entries InsertTablesList.ini)"
[[ "$insert_order" == *"|---------------------------------------------" ]] ||
    fail "InsertTablesList.ini: $insert_order"

# Next start: the demo again, with the saved lists.
start ""
demo_caption
logged "list databaseTables	$tables"
logged "list chosenTables	$tables"
logged "list insertOrder	$insert_order"
logged "list deleteOrder	"
no_failure_box
[ ! -e "$build/app/Conn.ini" ] || fail "a Conn.ini was written on the second start"
echo "demo flow checked"
