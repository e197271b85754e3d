# Checks shared by the install tests (sourced): the files an installation holds, and a run of
# the installed desktop program that saves its configuration.

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

icon_sizes=(16 32 48 64 128 256)

# The files of an installation, relative to its prefix, sorted.
expected_files() {
    {
        echo bin/datascript
        echo bin/datascript-cli
        echo share/applications/datascript.desktop
        echo share/bash-completion/completions/datascript-cli
        echo share/datascript/installed
        echo share/locale/zh/LC_MESSAGES/datascript-cli.mo
        for size in "${icon_sizes[@]}"; do
            echo "share/icons/hicolor/${size}x${size}/apps/datascript.png"
        done
        echo share/man/man1/datascript.1.gz
        echo share/man/man1/datascript-cli.1.gz
    } | LC_ALL=C sort
}

# The desktop entry: valid, named and filed in the menu as the window is.
check_desktop_entry() {
    local entry="$1"
    for line in "Type=Application" "Name=数据脚本生成工具" "Exec=datascript" "Icon=datascript" \
        "Categories=Development;Database;"; do
        grep -qxF "$line" "$entry" || fail "$entry lacks the line $line"
    done
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$entry" || fail "$entry is not a valid desktop entry"
    fi
}

# Each icon is a PNG of its folder's size.
check_icons() {
    local theme="$1"
    for size in "${icon_sizes[@]}"; do
        local icon="$theme/${size}x${size}/apps/datascript.png"
        [ "$(od -An -tx1 -N8 "$icon" | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$icon: not a PNG"
        read -r w1 w2 w3 w4 h1 h2 h3 h4 < <(od -An -tu1 -j16 -N8 "$icon")
        local width=$(((w1 << 24) | (w2 << 16) | (w3 << 8) | w4))
        local height=$(((h1 << 24) | (h2 << 16) | (h3 << 8) | h4))
        [ "$width" = "$size" ] && [ "$height" = "$size" ] ||
            fail "$icon is ${width}x${height}, not ${size}x${size}"
    done
}

# The manual pages read as manual pages.
check_man_pages() {
    local folder="$1"
    for page in "$folder"/*.1.gz; do
        gzip -dc "$page" | head -1 | grep -q '^\.TH ' || fail "$page is not a manual page"
    done
}

# The bash completion of datascript-cli completes its commands, the options of the command typed,
# and the methods of --compress.
check_completion() {
    local completion="$1"
    local answers
    answers=$(bash -c '
        source "$1"
        complete -p datascript-cli >/dev/null || exit 1
        ask() { COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _datascript_cli
            echo "${COMPREPLY[*]}"; }
        ask datascript-cli -S db1 inser
        ask datascript-cli -S db1 insert-script --sn
        ask datascript-cli tables --sn
        ask datascript-cli insert-script --compress z' _ "$completion") ||
        fail "$completion does not define the completion of datascript-cli"
    [ "$answers" = $'insert-order insert-script\n--snapshot\n\nzstd' ] ||
        fail "$completion completes otherwise: $answers"
}

# datascript-cli answers --help with its usage and exit code 0.
check_cli_help() {
    local program="$1" out
    out="$("$program" --help)" || fail "$program --help failed"
    grep -q datascript-cli <<<"$out" || fail "$program --help does not name the program: $out"
}

# Starts the desktop program $1 on the offscreen platform with the window driver $2, in a fresh
# home folder, and lets it save. $3 is "xdg" (XDG_CONFIG_HOME set) or "home" (unset, so the
# files belong in ~/.config/datascript). Checks that the four files land there, that nothing
# lands in the program's folder or the working folder, and that a second start reads them back.
check_saving() {
    local program="$1" driver="$2" kind="$3"
    local world
    world="$(mktemp -d)"
    mkdir "$world/home" "$world/cwd"
    local env=(HOME="$world/home" QT_QPA_PLATFORM=offscreen LD_PRELOAD="$driver"
        DATASCRIPT_WINDOW_DRIVER_LOG="$world/log"
        ASAN_OPTIONS="verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}")
    local folder="$world/home/.config/datascript"
    if [ "$kind" = xdg ]; then
        env+=(XDG_CONFIG_HOME="$world/config")
        folder="$world/config/datascript"
    fi
    local program_folder before
    program_folder="$(dirname "$program")"
    before="$(ls -la "$program_folder")"

    (cd "$world/cwd" && env -u XDG_CONFIG_HOME -u DATASCRIPT_DEMO_CONNECTION "${env[@]}" \
        timeout 60 "$program") || fail "$program ($kind) ended with $?: $(cat "$world/log")"
    # The first start: no box, the settings dialog asks for a connection at once.
    ! grep "^box " "$world/log" | grep -q "失败" || fail "a failure box at the first start: $(cat "$world/log")"
    grep -q "^dialog 数据库设置	还没有数据库连接" "$world/log" ||
        fail "first start without Conn.ini did not ask for a connection: $(cat "$world/log")"
    grep -q "^box .*	数据库连接配置已保存到配置文件Conn.ini" "$world/log" ||
        fail "no confirmation of saving: $(cat "$world/log")"
    for name in Conn.ini TablesList.ini InsertTablesList.ini DeleteTablesList.ini; do
        [ -f "$folder/$name" ] || fail "$name was not saved in $folder ($kind)"
        [ ! -e "$program_folder/$name" ] || fail "$name was written beside $program"
    done
    [ "$(stat -c %a "$folder")" = 700 ] || fail "$folder was made with mode $(stat -c %a "$folder")"
    [ -z "$(ls -A "$world/cwd")" ] || fail "files were written into the working folder"
    [ "$(ls -la "$program_folder")" = "$before" ] || fail "the program's folder changed"

    # The next start finds the saved Conn.ini in the same folder.
    : >"$world/log"
    (cd "$world/cwd" && env -u XDG_CONFIG_HOME -u DATASCRIPT_DEMO_CONNECTION "${env[@]}" \
        timeout 60 "$program") || fail "second start of $program ($kind): $(cat "$world/log")"
    ! grep -q "加载数据库连接配置失败" "$world/log" || fail "the saved Conn.ini was not found: $(cat "$world/log")"
    rm -rf "$world"
}
