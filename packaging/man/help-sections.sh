#!/bin/bash
# Usage: help-sections.sh PROGRAM OUTPUT
# Writes to OUTPUT, in help2man's include format, a COMMANDS section with every command
# that `PROGRAM --help` lists (no OUTPUT for a program without commands), each with the options and arguments of its own
# --help, and a PARAMETERS section with the parameter table that a command's
# --help prints under "Parameters:". The options a command's --help lists
# under "Common options:" are described once, in a subsection of that name.
# Built from the program itself, the page cannot drift from what the program
# accepts.
set -euo pipefail
program=$1
exec >"$2"
name=$(basename "$program")
work=$(mktemp -d "${TMPDIR:-/tmp}/help-sections.XXXXXX")
trap 'rm -rf -- "$work"' EXIT

# The command names: the first word of each line of the blocks whose heading
# starts with "Commands" ("Commands to find ports and servos:"); a command
# with commands of its own is followed by each of them ("motion play").
# It reads to the end: a reader that left early would end the program with
# SIGPIPE, which pipefail turns into a failed build.
subcommands() { awk '/^Commands.*:$/ { on = 1; next } on && /^$/ { on = 0; next } on && /^  [a-z]/ { print $1 }'; }
"$program" --help | subcommands >"$work/top"
[ -s "$work/top" ] || { rm -f -- "$2"; exit 0; }
while read -r command; do
    echo "$command"
    "$program" "$command" --help | subcommands | sed "s/^/$command /"
done <"$work/top" >"$work/commands"
# Each command's files are named by its words joined with dots.
while read -r command; do
    # shellcheck disable=SC2086 # the words of a nested command are separate arguments
    "$program" $command --help >"$work/help.${command// /.}"
done <"$work/commands"

# One "TAG<TAB>DESCRIPTION" line per entry of a help block (Positionals:,
# Options: or Common options:), CLI11's wrapped descriptions joined.
entries() {
    awk -v block="$1" '
        $0 == block ":" { on = 1; next }
        on && /^$/ { on = 0 }
        !on { next }
        /^                              / { sub(/^ +/, ""); description = description (description == "" ? "" : " ") $0; next }
        { flush(); line = substr($0, 3)
          split_at = match(line, /  +/)
          if (split_at) { tag = substr(line, 1, split_at - 1); description = substr(line, split_at); sub(/^ +/, "", description) }
          else { tag = line; description = "" } }
        function flush() { if (tag != "") print tag "\t" description; tag = ""; description = "" }
        END { flush() }' "$2"
}
: >"$work/common.all"
while read -r command; do
    key=${command// /.}
    { entries Options "$work/help.$key"; entries "Common options" "$work/help.$key"; } >"$work/options.$key"
    entries Positionals "$work/help.$key" >"$work/positionals.$key"
    entries "Common options" "$work/help.$key" >>"$work/common.all"
done <"$work/commands"
sort -u "$work/common.all" >"$work/common"

# roff: backslashes and hyphens escaped, no line starting with a control character.
roff() { sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^[.']/\\\\\\&&/"; }
# An entry as a tagged paragraph: the option's names in bold, its argument in italics.
tagged() {
    while IFS=$'\t' read -r tag description; do
        local names=${tag%% *} argument=""
        [ "$names" = "$tag" ] || argument=${tag#* }
        echo ".TP"
        if [ -n "$argument" ]; then
            printf '\\fB%s\\fR \\fI%s\\fR\n' "$(roff <<<"$names")" "$(roff <<<"$argument")"
        else
            printf '\\fB%s\\fR\n' "$(roff <<<"$names")"
        fi
        roff <<<"$description"
    done
}

echo "[COMMANDS]"
echo "Each command is run as"
printf '.B %s\n.I COMMAND\n.RI [ options ]\n' "$name"
echo "and prints its own options with"
printf '.BR "%s \\fICOMMAND\\fB \\-\\-help" .\n' "$name"
echo '.SS "Common options"'
echo "These options mean the same in every command that takes them."
tagged <"$work/common"
while read -r command; do
    key=${command// /.}
    help=$work/help.$key
    printf '.SS "%s %s"\n' "$name" "$command"
    sed -n '/^Usage:/p' "$help" | sed 's/^Usage: //' | roff | sed 's/^/.B /'
    echo ".br"
    sed -n '/^Usage:/q; p' "$help" | roff
    tagged <"$work/positionals.$key"
    grep -vxFf "$work/common" "$work/options.$key" | tagged || true
    shared=$(grep -xFf "$work/common" "$work/options.$key" | cut -f1 | cut -d' ' -f1 | roff |
        sed 's/.*/\\fB&\\fR/' | paste -sd, | sed 's/,/, /g')
    if [ -n "$shared" ]; then
        echo ".PP"
        echo "Common options: $shared."
    fi
done <"$work/commands"

# The parameter table, once, from the first command that prints it.
for command in $(cat "$work/top"); do
    help=$work/help.$command
    grep -qx 'Parameters:' "$help" || continue
    echo "[PARAMETERS]"
    printf 'The names that\n.B %s %s\ntakes, with their ranges and units:\n' "$name" "$command"
    sed -n '/^Parameters:$/,/^$/p' "$help" | sed '1d; /^$/d' |
        while read -r parameter meaning; do
            printf '.TP\n\\fB%s\\fR\n%s\n' "$(roff <<<"$parameter")" "$(roff <<<"$meaning")"
        done
    break
done
