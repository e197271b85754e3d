#!/usr/bin/env bash
# Installs what is needed, builds the program in release mode and starts it.
#
# Without a Conn.ini beside the program, it first starts the bundled demo database
# (demo/shop.json on the SQL Server protocol test server, on 127.0.0.1 only, with a fresh random
# password each run) and hands the program that connection for this run only; nothing is
# written to Conn.ini, and the server stops when the program ends. A Conn.ini always wins.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
build="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
program="$build/app/datascript"

if [ -e "$build/app/Conn.ini" ]; then
    cmake --build "$build" --target datascript
    if grep -q "Initial Catalog=DemoShop" "$build/app/Conn.ini" 2>/dev/null; then
        echo "Note: $build/app/Conn.ini names the demo database of an earlier run, whose server" \
            "is gone; delete that file to start the demo again." >&2
    fi
    exec "$program"
fi

cmake --build "$build" --target datascript tds-test-server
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
