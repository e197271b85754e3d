#!/usr/bin/env bash
# datascript-cli.exe under Wine against the protocol test server, through Wine's odbc32,
# unixODBC and FreeTDS, beside the Linux datascript-cli on the same server:
# - every command and every script option (--jobs 4 included) gives the same bytes as Linux;
# - -o is atomic: the program killed in the middle of a big table leaves the target as it was;
# - --config reads a Conn.ini whose password DPAPI protected (saved by write-conn-ini.exe);
# - the command line's own options: qualified names and patterns, gzip output (zstd refused in
#   this build), --split, -V, a password file, and the messages in Chinese under a Chinese
#   display language (LANG, with LOCPATH naming the tests' zh_CN.UTF-8 locale).
# Usage: CliUnderWine.sh LINUX_CLI TDS_SERVER WINDOWS_BUILD_DIR FIXTURE
# Needs WINEPREFIX and the unixODBC/FreeTDS setup (ODBCSYSINI, FREETDSCONF) in the environment.
# Prints "PASS name" or "FAIL name" per check, then "cli under wine: N passed, N failed".
set -uo pipefail
linux_cli=$1 server=$2 windows=$3 fixture=$4
wine_cli="$windows/cli/datascript-cli.exe"
work=$(mktemp -d)
passed=0 failed=0
server_pid=
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

pass() { echo "PASS $1"; passed=$((passed + 1)); }
fail() { echo "FAIL $1${2:+: $2}"; failed=$((failed + 1)); }

# The server on a free port, with a fresh password; a generated table of 300,000 rows for the
# kill in the middle of a table.
export DATASCRIPT_PASSWORD="pw-$RANDOM$RANDOM"
: >"$work/server.log"  # read below before the background server may have opened it
"$server" --fixture "$fixture" --password-env DATASCRIPT_PASSWORD \
    --generated-table Big:300000 >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 200); do
    port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server.log")
    [ -n "$port" ] && break
    sleep 0.05
done
if [ -z "${port:-}" ]; then
    fail "server start" "$(cat "$work/server.log")"
    echo "cli under wine: $passed passed, $failed failed"
    exit 1
fi
connection=(-S "127.0.0.1,$port" -U demo -d DemoShop)

# Runs both programs with the same arguments; their standard output and exit codes must agree.
same() {
    local name=$1
    shift
    "$linux_cli" "${connection[@]}" "$@" -q >"$work/linux.out" 2>"$work/linux.err"
    local linux_rc=$?
    wine "$wine_cli" "${connection[@]}" "$@" -q >"$work/wine.out" 2>"$work/wine.err"
    local wine_rc=$?
    if [ "$linux_rc" -ne 0 ] || [ "$wine_rc" -ne 0 ]; then
        fail "$name" "exit $linux_rc on Linux, $wine_rc under Wine: $(cat "$work/wine.err")"
    elif ! cmp -s "$work/linux.out" "$work/wine.out"; then
        fail "$name" "the outputs differ ($(wc -c <"$work/linux.out") and $(wc -c <"$work/wine.out") bytes)"
    elif [ ! -s "$work/linux.out" ]; then
        fail "$name" "no output"
    else
        pass "$name"
    fi
}

shop=(--all)
same "databases" databases
same "tables" tables
same "insert-order --all" insert-order "${shop[@]}"
same "delete-order --all" delete-order "${shop[@]}"
same "insert-script --all" insert-script "${shop[@]}"
same "delete-script --all" delete-script "${shop[@]}"
same "insert-script --all --jobs 4" insert-script "${shop[@]}" --jobs 4
same "insert-script, every option, --jobs 4" insert-script "${shop[@]}" --rows-per-insert 3 \
    --batch 2 --disable-triggers --nocheck --where "Orders=Id > 1" --jobs 4
same "delete-script, every option" delete-script "${shop[@]}" --batch 2 --disable-triggers --nocheck
same "insert-script --as-ordered" insert-script --as-ordered Customers Orders "Order Lines"

# -o: the file that each writes, byte for byte.
"$linux_cli" "${connection[@]}" insert-script "${shop[@]}" --jobs 4 --rows-per-insert 2 -q \
    -o "$work/linux.sql"
wine "$wine_cli" "${connection[@]}" insert-script "${shop[@]}" --jobs 4 --rows-per-insert 2 -q \
    -o "$(winepath -w "$work/wine.sql" 2>/dev/null)"
if cmp -s "$work/linux.sql" "$work/wine.sql"; then pass "-o FILE"; else fail "-o FILE"; fi

# Killed in the middle of the big table: the target keeps its bytes.
mkdir "$work/out"
printf 'old\r\n' >"$work/out/seed.sql"
wine "$wine_cli" "${connection[@]}" insert-script --as-ordered Customers Big -o \
    "$(winepath -w "$work/out/seed.sql" 2>/dev/null)" 2>"$work/kill.err" &
wine_pid=$!
grown=
for _ in $(seq 600); do
    for f in "$work/out"/.seed.sql.datascript-*.tmp; do
        [ -f "$f" ] && [ "$(stat -c %s "$f")" -gt 0 ] && grown=yes
    done
    [ -n "$grown" ] && break
    sleep 0.05
done
# The Windows process itself, by its Linux process id (wine's loader execs into it).
kill -KILL "$wine_pid" 2>/dev/null
wait "$wine_pid" 2>/dev/null
wineserver -k 2>/dev/null
if [ -z "$grown" ]; then
    fail "-o is atomic when killed" "the script never reached its temporary file: $(cat "$work/kill.err")"
elif [ "$(cat "$work/out/seed.sql")" != $'old\r' ]; then
    fail "-o is atomic when killed" "the target changed"
else
    pass "-o is atomic when killed mid-table"
    # The next run removes the leftover and writes the file.
    wine "$wine_cli" "${connection[@]}" delete-script --all -q -o \
        "$(winepath -w "$work/out/seed.sql" 2>/dev/null)"
    left=$(ls -A "$work/out")
    if [ "$left" = "seed.sql" ] && grep -q '^delete from' "$work/out/seed.sql"; then
        pass "the next run removes the leftover"
    else
        fail "the next run removes the leftover" "$left"
    fi
fi

# --config: a Conn.ini whose password DPAPI protected.
mkdir "$work/config"
DATASCRIPT_TEST_CONNECTION="Provider=SQLOLEDB.1;Password=$DATASCRIPT_PASSWORD;Persist Security Info=True;User ID=demo;Initial Catalog=DemoShop;Data Source=127.0.0.1,$port" \
    wine "$windows/tests/windows/write-conn-ini.exe" "$(winepath -w "$work/config" 2>/dev/null)"
if ! grep -q 'Password=dpapi1:[A-Za-z0-9_-]*;' "$work/config/Conn.ini" ||
    grep -qF "$DATASCRIPT_PASSWORD" "$work/config/Conn.ini"; then
    fail "Conn.ini protected with DPAPI" "$(cat "$work/config/Conn.ini")"
else
    pass "Conn.ini protected with DPAPI"
fi
"$linux_cli" "${connection[@]}" insert-script --all -q >"$work/linux.out"
env -u DATASCRIPT_PASSWORD wine "$wine_cli" --config "$(winepath -w "$work/config" 2>/dev/null)" \
    insert-script --all -q >"$work/wine.out" 2>"$work/wine.err"
if cmp -s "$work/linux.out" "$work/wine.out"; then
    pass "--config reads the DPAPI-protected Conn.ini"
else
    fail "--config reads the DPAPI-protected Conn.ini" "$(cat "$work/wine.err")"
fi
# The Linux program refuses that Conn.ini by name.
env -u DATASCRIPT_PASSWORD "$linux_cli" --config "$work/config" tables -q >/dev/null 2>"$work/linux.err"
if grep -q 'DPAPI' "$work/linux.err"; then
    pass "Linux refuses the DPAPI form by name"
else
    fail "Linux refuses the DPAPI form by name" "$(cat "$work/linux.err")"
fi

# The command line's own options.
same "tables --qualified" tables --qualified
same "insert-order, qualified names and patterns" insert-order dbo.Orders --table "Order*" \
    -T "[Order Lines]"
same "delete-script --schema" delete-script -n dbo --exclude-table "Cust*"
same "-V" -V
"$linux_cli" "${connection[@]}" insert-script --all -q -o "$work/plain.sql"
wine "$wine_cli" "${connection[@]}" insert-script --all -q \
    -o "$(winepath -w "$work/wine.sql.gz" 2>/dev/null)" 2>"$work/wine.err"
if gzip -dc "$work/wine.sql.gz" 2>/dev/null | cmp -s - "$work/plain.sql"; then
    pass "-o FILE.gz is the script once decompressed"
else
    fail "-o FILE.gz is the script once decompressed" "$(cat "$work/wine.err")"
fi
wine "$wine_cli" "${connection[@]}" --compress zstd insert-script --all -q >/dev/null \
    2>"$work/wine.err"
if [ $? -eq 2 ] && grep -q "writes gzip only" "$work/wine.err"; then
    pass "zstd is a usage error in the Windows build"
else
    fail "zstd is a usage error in the Windows build" "$(cat "$work/wine.err")"
fi
"$linux_cli" "${connection[@]}" insert-script --all -q --batch 2 --split "$work/linux-split"
for run in first second; do
    wine "$wine_cli" "${connection[@]}" insert-script --all -q --batch 2 \
        --split "$(winepath -w "$work/wine-split" 2>/dev/null)" 2>"$work/wine.err"
    if diff -r "$work/linux-split" "$work/wine-split" >/dev/null 2>&1 &&
        [ -z "$(ls -A "$work" | grep datascript)" ]; then
        pass "--split, $run run: the same files as Linux"
    else
        fail "--split, $run run: the same files as Linux" "$(cat "$work/wine.err")"
    fi
done
printf '%s\r\n' "$DATASCRIPT_PASSWORD" >"$work/password"
chmod 600 "$work/password"
env -u DATASCRIPT_PASSWORD wine "$wine_cli" "${connection[@]}" \
    --password-file "$(winepath -w "$work/password" 2>/dev/null)" tables -q >"$work/wine.out" \
    2>"$work/wine.err"
rc=$?
# Wine keeps no access lists of files: it answers for every file with one of the user's own, so
# the file is read (real Windows answers with the file's own list, which may refuse it).
if [ $rc -eq 0 ] && [ -s "$work/wine.out" ]; then
    pass "--password-file read"
else
    fail "--password-file read" "exit $rc: $(cat "$work/wine.err")"
fi
if [ -n "${DS_TEST_LOCALES:-}" ] && [ -d "$DS_TEST_LOCALES/zh_CN.UTF-8" ]; then
    LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 LOCPATH="$DS_TEST_LOCALES" wine "$wine_cli" --help \
        >"$work/wine.out" 2>&1
    if grep -q "用法：datascript-cli" "$work/wine.out"; then
        pass "messages in Chinese under a Chinese display language"
    else
        fail "messages in Chinese under a Chinese display language" "$(head -3 "$work/wine.out")"
    fi
fi
wine "$wine_cli" --help >"$work/wine.out" 2>&1
if grep -q "^Usage: datascript-cli" "$work/wine.out"; then
    pass "messages in English otherwise"
else
    fail "messages in English otherwise" "$(head -3 "$work/wine.out")"
fi

echo "cli under wine: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
