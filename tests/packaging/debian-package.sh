#!/bin/bash
# cpack makes torvane_<version>_<arch>.deb holding the files of the table,
# owned by root, with computed dependencies, a description and a postinst that
# only tells, and torvane-dev_<version>_<arch>.deb with the C++ library's
# files of the table, depending on the same version of torvane. The packages
# are inspected and unpacked, never installed.
source "$(dirname "$0")/common.sh" "$@"
arch=$(dpkg --print-architecture)
out=$scratch/out
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; echo "cpack failed" >&2; exit 1; }
deb=$out/torvane_${version}_${arch}.deb
if [ ! -f "$deb" ]; then
    fail "no $(basename "$deb"); cpack made: $(cd "$out" && ls ./*.deb 2>/dev/null)"
    finish
fi

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = torvane ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', expected $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)', expected $arch"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
description=$(field Description)
[ "$(head -n1 <<<"$description")" = "set up and try out Vesk 3.0 serial-bus servos" ] ||
    fail "the description's summary is '$(head -n1 <<<"$description")'"
[ "$(wc -l <<<"$description")" -ge 3 ] || fail "the description has no long text: $description"
# Library packages come from shlibdeps; the font is named by hand.
depends=$(field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6charts6 fonts-ipafont-gothic; do
    grep -qx "$package" <<<"$depends" || fail "Depends lacks $package: $(field Depends)"
done
[ "$(field Recommends)" = bash-completion ] || fail "Recommends is '$(field Recommends)', expected bash-completion"
# The Python module needs the Python version it was built for.
if [ -n "$python_suffix" ]; then
    grep -q "python3 (>= [0-9.]*~), python3 (<< [0-9.]*)" <<<"$(field Depends)" ||
        fail "Depends does not pin the Python version of the module: $(field Depends)"
fi

# The contents are the table under /usr, every entry owned by root.
listing=$(dpkg-deb -c "$deb")
diff <(expected_files | awk '$3 != "dev" { print "./usr/" $2 }' | sort) \
     <(awk '$1 !~ /^d/ { print $6 }' <<<"$listing" | sort) >&2 ||
    fail "the package's files differ from the table (< missing, > not in the table)"
awk '$2 != "root/root" { print "owned by " $2 ": " $6 }' <<<"$listing" | grep . >&2 &&
    fail "entries not owned by root"

# lintian finds no error and no warning in PACKAGE; its notes (I:, P:) are
# listed for the reader. Run as root it would want to drop privileges, which
# changes nothing in what it checks.
lint() {
    local package=$1 log
    log=$scratch/lintian-$(basename "$package").log
    if ! command -v lintian >/dev/null; then
        fail "lintian is not installed: run scripts/install-deps"
        return
    fi
    lintian --allow-root --tag-display-limit 0 --display-info --pedantic "$package" >"$log" 2>&1
    grep -v '^[EW]: ' "$log" | sed 's/^/lintian: /'
    grep '^[EW]: ' "$log" >&2 && fail "lintian reports errors or warnings in $(basename "$package")"
}
lint "$deb"

# The documentation folder holds the machine-readable copyright file naming
# the licence, and a changelog that is a gzip file whose first entry is this
# version.
doc=$scratch/unpacked/usr/share/doc/torvane
dpkg-deb -x "$deb" "$scratch/unpacked"
head -n1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright is not in the machine-readable format: $(head -n1 "$doc/copyright")"
grep -qx 'License: Expat' "$doc/copyright" || fail "copyright does not name the Expat (MIT) licence"
grep -q 'Copyright: 2026 The Torvane developers' "$doc/copyright" || fail "copyright does not name the holders"
[ "$(zcat "$doc/changelog.gz" | head -n1 | cut -d' ' -f1-2)" = "torvane ($version)" ] ||
    fail "changelog.gz does not start with version $version: $(zcat "$doc/changelog.gz" | head -n1)"

# Unpacked (not installed), the programs are stripped and still run.
for program in "$scratch"/unpacked/usr/bin/*; do
    readelf -S "$program" | grep -q '\.debug_info' && fail "$(basename "$program") is not stripped"
    answer=$(env -i PATH=/usr/bin:/bin "$program" --version 2>&1) ||
        fail "the packaged $(basename "$program") --version failed: $answer"
done

# The packaged Python module is stripped and imports from the unpacked tree.
if [ -n "$python_suffix" ]; then
    module=$scratch/unpacked/usr/$(python_module)
    readelf -S "$module" | grep -q '\.debug_info' && fail "the Python module is not stripped"
    answer=$(env -i PATH=/usr/bin:/bin PYTHONPATH="$scratch/unpacked/usr/lib/python3/dist-packages" \
        PYTHONDONTWRITEBYTECODE=1 python3 -c 'import torvane; print(torvane.__version__)' 2>&1)
    [ "$answer" = "$version" ] || fail "the packaged Python module did not import: $answer"
fi

# The postinst tells about dialout and changes nothing: it runs as a user who
# could change nothing, and succeeds. Who is in the group comes from a
# stand-in for id, as the test cannot change the system's groups: alice is in
# dialout, bob is not, and there is no ghost.
dpkg-deb -e "$deb" "$scratch/control"
postinst=$scratch/control/postinst
if [ ! -f "$postinst" ]; then
    fail "the package has no postinst"
else
    [ "$(stat -c %a "$postinst")" = 755 ] || fail "postinst has mode $(stat -c %a "$postinst")"
    mkdir "$scratch/tools"
    cat >"$scratch/tools/id" <<'TOOL'
#!/bin/sh
[ "$1" = -nG ] && [ "$2" = -- ] || exit 2
case "$3" in
alice) echo "alice plugdev dialout" ;;
bob) echo "bob plugdev" ;;
*) echo "id: '$3': no such user" >&2; exit 1 ;;
esac
TOOL
    chmod 755 "$scratch" "$scratch/control" "$scratch/tools" "$scratch/tools/id"
    # run_postinst SUDO_USER ARGUMENT: sets note; fails the test when it fails.
    run_postinst() {
        note=$(as_other_user env -i PATH="$scratch/tools:/usr/bin:/bin" ${1:+SUDO_USER="$1"} "$postinst" "$2" 2>&1) ||
            fail "postinst $2 (SUDO_USER '$1') failed: $note"
    }
    run_postinst alice configure
    [ -z "$note" ] || fail "postinst tells alice, who is in dialout: $note"
    run_postinst bob configure
    grep -q 'bob must be in the group "dialout"' <<<"$note" && grep -q 'usermod -a -G dialout bob ' <<<"$note" ||
        fail "postinst does not tell bob how to join dialout: $note"
    for user in "" root ghost; do
        run_postinst "$user" configure
        grep -q 'a user must be in the group "dialout"' <<<"$note" ||
            fail "postinst does not tell about dialout when installed by '${user:-root itself}': $note"
    done
    run_postinst bob abort-upgrade
    [ -z "$note" ] || fail "postinst abort-upgrade tells: $note"
fi

# The C++ library's package: its files of the table, the same version of
# torvane beside it and yaml-cpp, which the library links, no lintian error or warning, and a library that holds
# the API's symbols and no debug sections.
dev=$out/torvane-dev_${version}_${arch}.deb
if [ ! -f "$dev" ]; then
    fail "no $(basename "$dev"); cpack made: $(cd "$out" && ls ./*.deb 2>/dev/null)"
    finish
fi
[ "$(dpkg-deb -f "$dev" Package)" = torvane-dev ] || fail "Package is '$(dpkg-deb -f "$dev" Package)'"
[ "$(dpkg-deb -f "$dev" Depends)" = "torvane (= $version), libyaml-cpp-dev" ] ||
    fail "torvane-dev's Depends is '$(dpkg-deb -f "$dev" Depends)', expected 'torvane (= $version), libyaml-cpp-dev'"
listing=$(dpkg-deb -c "$dev")
diff <(expected_files | awk '$3 == "dev" { print "./usr/" $2 }' | sort) \
     <(awk '$1 !~ /^d/ { print $6 }' <<<"$listing" | sort) >&2 ||
    fail "torvane-dev's files differ from the table (< missing, > not in the table)"
lint "$dev"
dpkg-deb -x "$dev" "$scratch/unpacked-dev"
check_static_library "$scratch/unpacked-dev/usr/$libdir/libtorvane.a"
finish
