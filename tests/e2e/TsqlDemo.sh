#!/usr/bin/env bash
# tsql (Debian freetds-bin) logs in to the test server serving the demo fixture, reads [Orders]
# whole and filtered, and is refused with a wrong password.
# Usage: TsqlDemo.sh SERVER-PROGRAM FIXTURE
set -euo pipefail
server="$1"
fixture="$2"
if ! command -v tsql >/dev/null; then
    echo "skipped: tsql (Debian freetds-bin) is not installed"
    exit 77
fi
work="$(mktemp -d)"
pid=
cleanup() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
printf '[global]\n\ttds version = 7.4\n' >"$work/freetds.conf"
export FREETDSCONF="$work/freetds.conf" HOME="$work"

: >"$work/out"  # read below before the background server may have opened it
"$server" --fixture "$fixture" >"$work/out" 2>"$work/err" &
pid=$!
for _ in $(seq 200); do
    grep -q "^listening on " "$work/out" && break
    sleep 0.1
done
port="$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/out")"
if [ -z "$port" ]; then
    echo "the server did not start:"
    cat "$work/err"
    exit 1
fi

output="$(printf 'select * from [Orders]\ngo\nexit\n' |
    timeout 30 tsql -H 127.0.0.1 -p "$port" -U demo -P demo 2>&1)"
echo "$output"
grep -q "请尽快发货" <<<"$output"
grep -q "(3 rows affected)" <<<"$output"

filtered="$(printf 'select * from [Orders] where CustomerId = 2\ngo\nexit\n' |
    timeout 30 tsql -H 127.0.0.1 -p "$port" -U demo -P demo 2>&1)"
echo "$filtered"
grep -q "1378.5" <<<"$filtered"
grep -q "(1 row affected)" <<<"$filtered"

refused="$(printf 'exit\n' | timeout 30 tsql -H 127.0.0.1 -p "$port" -U demo -P wrong 2>&1 || true)"
echo "$refused"
grep -q "Login failed for user 'demo'." <<<"$refused"
