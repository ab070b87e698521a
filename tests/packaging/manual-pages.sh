#!/bin/bash
# The installed torvane(1) describes every command that `torvane --help` lists
# with every option and argument of that command's --help, every parameter
# with its range, and the sections a user looks for; Torvane15(1) every
# option of the window's usage; the three pages point to each other.
source "$(dirname "$0")/common.sh" "$@"
root=$scratch/root
install_into "$root"
prefix=$root/usr
torvane=$prefix/bin/torvane

# A page as plain ASCII text, wide enough that no line is broken or hyphenated.
render() {
    LC_ALL=C.UTF-8 MANWIDTH=1000 MAN_KEEP_FORMATTING= man -E ascii -l "$prefix/share/man/man1/$1.1.gz" 2>/dev/null
}
page=$(render torvane)
# The lines of a section (a heading at column 0) or a subsection (at column 3).
section() {
    awk -v heading="$1" '$0 == heading { on = 1; next } on && /^([^ ]|   [^ ])/ { exit } on' <<<"$page"
}
# A tagged entry: the line that starts with TAG, and the next, where the text
# goes when the tag is wider than its indent.
entry() {
    awk -v tag="$1" '$1 == tag { print; getline; print; exit }'
}

# The names an entry's tag gives: its first word, split at commas.
tags() {
    awk '{ n = split($1, parts, ","); for (i = 1; i <= n; i++) print parts[i] }'
}
common_tags=$(section "   Common options" | tags)

# The commands: the lines of the blocks whose heading starts with "Commands".
commands=$("$torvane" --help | awk '/^Commands.*:$/ { on = 1; next } on && /^$/ { on = 0; next } on { print $1 }')
[ -n "$commands" ] || fail "torvane --help lists no commands"
for command in $commands; do
    text=$(section "   torvane $command")
    if [ -z "$text" ]; then
        fail "the page has no subsection for 'torvane $command'"
        continue
    fi
    # Every name of every option and argument: the first word of each entry
    # of the Options:, Common options: and Positionals: blocks, split at commas.
    names=$("$torvane" "$command" --help | awk '
        /^(Options|Common options|Positionals):$/ { on = 1; next }
        on && /^$/ { on = 0 }
        on && /^  [^ ]/ { n = split($1, parts, ","); for (i = 1; i <= n; i++) print parts[i] }')
    # Described in an entry of its own, or named among the command's common
    # options and described under "Common options"; a mention in passing
    # does not count.
    common=$(grep '^ *Common options:' <<<"$text")
    for name in $names; do
        tags <<<"$text" | grep -qxFe "$name" ||
            { grep -qwe "$name" <<<"$common" && grep -qxFe "$name" <<<"$common_tags"; } ||
            fail "'torvane $command' in the page does not describe $name"
    done
done

# Each parameter of the table with its range or "read only".
parameters=$(section PARAMETERS)
while read -r name meaning; do
    range=${meaning##*, }
    entry "$name" <<<"$parameters" | grep -qF "$range" ||
        fail "the page's PARAMETERS lack '$name' with '$range'"
done < <("$torvane" get --help | sed -n '/^Parameters:$/,/^$/p' | sed '1d; /^$/d')

for heading in "EXIT STATUS" ENVIRONMENT FILES EXAMPLES "SEE ALSO"; do
    [ -n "$(section "$heading")" ] || fail "torvane(1) has no $heading"
done
for status in 0 1 2 3 130; do
    [ -n "$(section "EXIT STATUS" | entry "$status")" ] || fail "EXIT STATUS does not explain $status"
done
section FILES | grep -q 'torvane/ports' || fail "FILES does not name the port-map directory"
section FILES | grep -q '\.SVB' || fail "FILES does not name .SVB files"
section ENVIRONMENT | grep -q XDG_RUNTIME_DIR || fail "ENVIRONMENT does not name XDG_RUNTIME_DIR"

# Torvane15(1) names every option the window's usage lists in its OPTIONS.
page=$(render Torvane15)
options=$(section OPTIONS)
for option in $("$prefix/bin/Torvane15" --help | grep -o '^  -[-a-z]*\(, -[a-z]\)\?' | tr -d ,); do
    grep -qwF -- "$option" <<<"$options" || fail "Torvane15(1) does not describe $option"
done

# The pages point to each other.
for name in torvane Torvane15 torvane-sim; do
    page=$(render "$name")
    see_also=$(section "SEE ALSO")
    for other in torvane Torvane15 torvane-sim; do
        [ "$other" = "$name" ] && continue
        grep -qF "$other(1)" <<<"$see_also" || fail "$name(1) does not refer to $other(1) in SEE ALSO"
    done
done
finish
