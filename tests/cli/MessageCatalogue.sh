#!/usr/bin/env bash
# The Chinese catalogue of datascript-cli against the program's texts: every text the program
# marks (Tr, Noop) has its translation in cli/po/zh.po, the catalogue holds no text the program
# no longer has, and msgfmt takes it without a warning. Skipped (77) without gettext's tools.
set -euo pipefail
root="$1"
for tool in xgettext msgcmp msgfmt; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool missing"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
xgettext --language=C++ --from-code=UTF-8 --keyword= --keyword=Tr:1 --keyword=Noop:1 \
    --no-location --no-wrap --sort-output -o "$work/datascript-cli.pot" \
    "$root"/cli/*.cpp "$root"/cli/*.h "$root"/cli/windows/*.cpp
po="$root/cli/po/zh.po"
msgcmp "$po" "$work/datascript-cli.pot" || { echo "FAIL: a text has no translation"; exit 1; }
msgcmp --use-untranslated "$work/datascript-cli.pot" "$po" ||
    { echo "FAIL: the catalogue holds texts the program no longer has"; exit 1; }
if msgfmt --check --statistics -o "$work/datascript-cli.mo" "$po" 2>&1 | grep -q -i "warning\|fuzzy\|untranslated"; then
    msgfmt --check --statistics -o "$work/datascript-cli.mo" "$po"
    echo "FAIL: msgfmt has remarks"
    exit 1
fi
echo "the catalogue translates every text of the program"
