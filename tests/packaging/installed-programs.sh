#!/bin/bash
# The programs run from a temporary prefix as they will once installed: each
# tells its version, the window and the virtual servo their usage and its completion offers
# what its usage lists, and the window starts and keeps its settings where its
# user can write them.
source "$(dirname "$0")/common.sh" "$@"
root=$scratch/root
install_into "$root"
prefix=$root/usr

# --version of every installed program, with no display and a bare environment.
for program in "$prefix"/bin/*; do
    name=$(basename "$program")
    answer=$(env -i PATH=/usr/bin:/bin "$program" --version 2>&1)
    status=$?
    [ "$status" -eq 0 ] && [ "$answer" = "$name $version" ] ||
        fail "$name --version answered '$answer' (status $status), expected '$name $version'"
done

# The Python module imports from where it is installed, with a bare
# environment, and tells the same version.
if [ -n "$python_suffix" ]; then
    answer=$(env -i PATH=/usr/bin:/bin PYTHONPATH="$prefix/lib/python3/dist-packages" PYTHONDONTWRITEBYTECODE=1 \
        python3 -c 'import torvane; print(torvane.__file__, torvane.__version__)' 2>&1)
    [ "$answer" = "$prefix/$(python_module) $version" ] ||
        fail "the installed Python module answered '$answer', expected '$prefix/$(python_module) $version'"
fi

# The window's --help is answered before it looks for a display: without one
# and with one, it prints the usage and ends (a window would keep running).
for display in "" QT_QPA_PLATFORM=offscreen; do
    usage=$(timeout 60 env -i PATH=/usr/bin:/bin $display "$prefix/bin/Torvane15" --help 2>&1)
    status=$?
    [ "$status" -eq 0 ] && [ "$(head -n1 <<<"$usage")" = "Usage: Torvane15 [--lang en|ja] [-V]" ] ||
        fail "Torvane15 --help ${display:+with $display }answered '$usage' (status $status)"
done

help=$("$prefix/bin/torvane-sim" --help)
[ $? -eq 0 ] && [ "$(head -n1 <<<"$help")" = "Usage: torvane-sim [options]" ] ||
    fail "torvane-sim --help did not print its usage"

# The candidates the installed completion of PROGRAM offers for the last of WORDS.
completions() {
    local program=$1
    shift
    bash -c '
        source "$1" || exit 1
        function=$(complete -p "$2" | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
        shift 2
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        COMP_LINE="$*"
        COMP_POINT=${#COMP_LINE}
        "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
        printf "%s\n" "${COMPREPLY[@]}"' \
        _ "$prefix/share/bash-completion/completions/$program" "$program" "$program" "$@" | sort
}
# Compares a completion with what the usage lists, so neither can drift.
same_words() {
    local what=$1 offered=$2 listed=$3
    [ -n "$listed" ] || fail "the usage lists no $what"
    [ "$offered" = "$listed" ] || fail "completion of $what differs from the usage:
offered: $(echo $offered)
listed:  $(echo $listed)"
}
same_words "options" "$(completions torvane-sim --)" \
    "$(sed -n 's/^  \(--[a-z-]*\).*/\1/p' <<<"$help" | sort)"
same_words "--fault values" "$(completions torvane-sim --fault '')" \
    "$(sed -n 's/^  --fault F *//p' <<<"$help" | tr -s ', ' '\n\n' | sort)"
same_words "--rate values" "$(completions torvane-sim --rate '')" \
    "$(grep '^  --rate ' <<<"$help" | grep -o '[0-9]\{6,\}' | sort -u)"
same_words "--fault values starting with b" "$(completions torvane-sim --fault b)" "$(printf 'bad-check\nbad-echo')"
[ -z "$(completions torvane-sim --id '')" ] || fail "completion offers words for --id's number"

# torvane: its completion offers the commands its usage lists (and those of
# a family), each command's options as its help lists them, and the
# parameter table's names.
torvane=$prefix/bin/torvane
# The commands a help lists: the lines of its blocks whose heading starts with "Commands".
listed_commands() { awk '/^Commands.*:$/ { on = 1; next } on && /^$/ { on = 0; next } on { print $1 }' | sort; }
same_words "torvane commands" "$(completions torvane '' | grep -v '^-')" "$("$torvane" --help | listed_commands)"
for family in motion robot; do
    same_words "torvane $family commands" "$(completions torvane $family '' | grep -v '^-')" \
        "$("$torvane" $family --help | listed_commands)"
done
for command in ports doctor scan id rate get set offset dump load move free follow pose \
    "motion play" "motion record" "motion show" "robot calibrate" "robot check" "robot limits" "robot move" \
    "robot pose" "robot setup"; do
    # shellcheck disable=SC2086 # a family's command is two words
    same_words "torvane $command options" "$(completions torvane $command --)" \
        "$("$torvane" $command --help | grep -o '^ *-[-a-z,]*' | grep -o -- '--[a-z-]*' | sort)"
done
same_words "torvane scan --rate list" "$(completions torvane scan --rate 115200,)" \
    "$(printf '115200,1250000\n115200,625000')"
parameters=$("$torvane" get --help | sed -n '/^Parameters:/,/^$/s/^  \([a-z-]\+\) .*/\1/p' | sort)
same_words "torvane get parameters" "$(completions torvane get '')" "$parameters"
same_words "torvane set parameters" "$(completions torvane set '')" \
    "$(grep -vx version <<<"$parameters" | sed 's/$/=/')"
same_words "torvane --rate values" "$(completions torvane get --rate '')" \
    "$("$torvane" get --help | grep -o -- '--rate INT:{[0-9,]*}' | grep -o '[0-9]\{6,\}' | sort)"
[ -z "$(completions torvane get --id '')" ] || fail "torvane's completion offers words for --id's number"
touch "$scratch/biped.yaml"
[ "$(completions torvane motion play kneel.json --robot "$scratch/bip")" = "$scratch/biped.yaml" ] ||
    fail "torvane's completion does not offer the robot file after --robot"

# The window, run with -V offscreen by a user who cannot write the prefix,
# keeps running and keeps its settings in that user's config folder.
home=$scratch/home
mkdir -p "$home/runtime"
chmod 755 "$scratch"
chmod 700 "$home" "$home/runtime"
if [ "$(id -u)" -eq 0 ]; then
    chown -R "$other_uid:$other_uid" "$home"
else
    chmod a-w "$prefix/bin"
fi
settings=$home/config/torvane/Torvane.ini
# setpriv and env exec, so $! is the window itself (through the shell
# function it would be a subshell, and the window would outlive the test).
"${as_unprivileged[@]}" env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/config" \
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=offscreen \
    "$prefix/bin/Torvane15" -V >"$scratch/window.log" 2>&1 &
window=$!
background_pids="$background_pids $window"
for _ in $(seq 600); do
    [ -f "$settings" ] || ! kill -0 "$window" 2>/dev/null && break
    sleep 0.1
done
if kill -0 "$window" 2>/dev/null; then
    [ -f "$settings" ] || fail "the window did not write $settings within a minute"
    kill "$window"
    wait "$window" 2>/dev/null
else
    wait "$window"
    fail "the window ended early with status $?: $(cat "$scratch/window.log")"
fi
[ ! -e "$prefix/bin/Torvane.ini" ] || fail "the window wrote Torvane.ini into a prefix its user cannot write"
finish
