#!/bin/bash
# A manual page reads without a warning and documents exactly the options its program's --help
# lists: none missing, none that the program does not take.
#
#   man_test.sh PAGE [PROGRAM]     (without PROGRAM: a program that takes no options)
set -u
page=$1 prog=${2:-}
fails=0
fail() { echo "FAIL: ${page##*/}: $*" >&2; fails=$((fails + 1)); }

warn=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warn" ] || fail "man --warnings: $warn"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES; do
    grep -Eq "^\.SH \"?$section\"?$" "$page" || fail "no section $section"
done

# The options the page's OPTIONS section names, as the reader sees them (\- is a minus sign).
page_options=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$page" | sed 's/\\-/-/g; s/\\f[BIRP]//g' |
    grep -oE '(^|[^[:alnum:]-])--?[[:alpha:]][[:alnum:]-]*' | grep -oE -- '--?[[:alpha:]][[:alnum:]-]*' | sort -u)
if [ -z "$prog" ]; then
    [ -z "$page_options" ] || fail "a program without options, but the page names: $page_options"
else
    help=$(env -u DISPLAY "$prog" --help) || fail "$prog --help failed"
    help_options=$(grep -oE '(^|[^[:alnum:]-])--?[[:alpha:]][[:alnum:]-]*' <<<"$help" |
        grep -oE -- '--?[[:alpha:]][[:alnum:]-]*' | sort -u)
    missing=$(comm -23 <(echo "$help_options") <(echo "$page_options") | tr '\n' ' ')
    extra=$(comm -13 <(echo "$help_options") <(echo "$page_options") | tr '\n' ' ')
    [ -z "$missing" ] || fail "--help lists options the page does not: $missing"
    [ -z "$extra" ] || fail "the page names options --help does not: $extra"
fi
[ "$fails" = 0 ] && echo "${page##*/}: all good"
[ "$fails" = 0 ]
