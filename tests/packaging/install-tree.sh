#!/bin/bash
# An install into a temporary prefix puts exactly the files of the table where
# it says, and what a desktop reads from them is sound.
source "$(dirname "$0")/common.sh" "$@"
root=$scratch/root
install_into "$root"
prefix=$root/usr

# Every file of the table with its mode, and nothing more.
while read -r mode path _; do
    file=$prefix/$path
    if [ ! -f "$file" ] || [ -L "$file" ]; then
        fail "$path is not installed as a regular file"
    elif [ "$(stat -c %a "$file")" != "$mode" ]; then
        fail "$path has mode $(stat -c %a "$file"), expected $mode"
    fi
done < <(expected_files)
diff <(expected_files | cut -d' ' -f2 | sort) <(cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort) >&2 ||
    fail "the installed files differ from the table (< missing, > not in the table)"

# The desktop entry is valid and names a program and an icon that are installed.
desktop=$prefix/share/applications/torvane.desktop
desktop-file-validate "$desktop" >&2 || fail "desktop-file-validate rejects torvane.desktop"
program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -n "$program" ] && [ -x "$prefix/bin/$program" ] || fail "Exec= names '$program', which is not in bin/"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "Icon= names '$icon', which has no SVG"

# Each PNG has the pixel size of its folder (width and height sit at bytes 16..23).
for png in "$prefix"/share/icons/hicolor/*x*/apps/*.png; do
    size=$(basename "$(dirname "$(dirname "$png")")")
    read -r w1 w2 w3 w4 h1 h2 h3 h4 < <(od -An -tu1 -j16 -N8 "$png")
    actual=$(((w1 << 24 | w2 << 16 | w3 << 8 | w4)))x$(((h1 << 24 | h2 << 16 | h3 << 8 | h4)))
    [ "$(head -c8 "$png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "$png is not a PNG"
    [ "$actual" = "$size" ] || fail "$png is $actual pixels, expected $size"
done

# Each manual page has the NAME line that whatis and apropos index, and man
# formats it without a warning.
for page in "$prefix"/share/man/man1/*.1.gz "$prefix"/share/man/man5/*.5.gz; do
    name=$(basename "$page" | sed 's/\.[15]\.gz$//')
    lexgrog "$page" 2>&1 | grep -q ": \"$name - ..*\"$" || fail "$page has no NAME line for $name"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man warns about $page: $warnings"
done

check_static_library "$prefix/$libdir/libtorvane.a"

# The installed programs and the Python module lean on nothing in the build tree.
for program in "$prefix"/bin/* ${python_suffix:+"$prefix/$(python_module)"}; do
    readelf -d "$program" | grep -Eq '\((RPATH|RUNPATH)\)' &&
        fail "$program carries a library search path: $(readelf -d "$program" | grep -E 'R(UN)?PATH')"
done
finish
