#!/usr/bin/env bash
# Starts the desktop program of a build: BUILD_DIR/app/datascript. scripts/run.sh builds it and
# then runs this; the tests run it on a build of their own.
#
# With a Conn.ini beside the program, the program simply starts. Without one, this first starts
# the bundled demo database (demo/shop.json on the SQL Server protocol test server
# BUILD_DIR/tools/tds-server/tds-test-server, on 127.0.0.1 only, with a fresh random password
# each run) and hands the program that connection for this run only; the server stops when the
# program ends. "保存配置" during a demo run keeps the lists and writes no Conn.ini, so the next
# start opens the demo again, with the saved lists.
# Usage: launch.sh BUILD_DIR
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$1"
program="$build/app/datascript"

if [ -e "$build/app/Conn.ini" ]; then
    if grep -q "Initial Catalog=DemoShop" "$build/app/Conn.ini" 2>/dev/null; then
        echo "Note: $build/app/Conn.ini names the demo database of an earlier run, whose server" \
            "is gone; delete that file to start the demo again." >&2
    fi
    exec "$program"
fi

work="$(mktemp -d)"
server_pid=
cleanup() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

password="$(od -An -tx1 -N18 /dev/urandom | tr -d ' \n')"
# Made here, since the server's redirection below is done by the background process, which may
# not have run yet when the loop first reads the file.
: >"$work/listening"
DS_DEMO_PASSWORD="$password" "$build/tools/tds-server/tds-test-server" \
    --fixture "$root/demo/shop.json" --password-env DS_DEMO_PASSWORD \
    >"$work/listening" 2>"$work/server.log" &
server_pid=$!
port=
for _ in $(seq 100); do
    port="$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/listening")"
    [ -n "$port" ] && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$port" ]; then
    echo "The demo database server did not start:" >&2
    cat "$work/server.log" >&2
    exit 1
fi

echo "No Conn.ini beside the program: it opens the bundled demo database (demo/shop.json)" \
    "on 127.0.0.1:$port for this run." >&2
DATASCRIPT_DEMO_CONNECTION="Provider=SQLOLEDB.1;Password=$password;Persist Security Info=True;User ID=demo;Initial Catalog=DemoShop;Data Source=127.0.0.1,$port;Driver=FreeTDS" \
    "$program"
