# Shared by the packaging tests. Usage: source common.sh BUILD_DIR VERSION PYTHON_SUFFIX CONFIG
# Gives a private scratch directory (removed at exit), the table of installed
# files, an install into a temporary prefix, and checks that report every
# failure before the test fails.
set -u
umask 022
build=$1
version=$2
# The Python module's extension suffix; empty when the build has no module.
python_suffix=${3:-}
# The build type in lower case, which names a file of the CMake package.
config=${4:?the build type is missing}
# Where the C++ library goes under the prefix: Debian's multiarch folder.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null)
[ -n "$multiarch" ] || { echo "dpkg-architecture does not name the multiarch folder: run scripts/install-deps" >&2; exit 1; }
libdir=lib/$multiarch
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/torvane-packaging.XXXXXX") || exit 1
# Programs a test starts in the background; ended with the test, even when
# ctest stops it on a time-out.
background_pids=""
trap 'for pid in $background_pids; do kill "$pid" 2>/dev/null; done; chmod -R u+w -- "$scratch" 2>/dev/null; rm -rf -- "$scratch"' EXIT
trap 'exit 143' TERM INT HUP
# A user who cannot write the prefix: run as root, a second user (only root
# may become one); run as a normal user, that user, with the prefix made
# read-only (only root passes the mode bits).
other_uid=65534
if [ "$(id -u)" -eq 0 ]; then
    as_unprivileged=(setpriv --reuid="$other_uid" --regid="$other_uid" --clear-groups --)
else
    as_unprivileged=()
fi

failures=0
fail() {
    printf 'FAIL: %s\n' "$*" >&2
    failures=$((failures + 1))
}
finish() {
    if [ "$failures" -ne 0 ]; then
        printf '%d check(s) failed\n' "$failures" >&2
        exit 1
    fi
    echo "all checks passed"
}

# "MODE PATH" lines of the table, PATH relative to the prefix.
expected_files() {
    if [ -n "$python_suffix" ]; then
        grep -v '^#' "$here/installed-files" | sed "s/<python-suffix>/$python_suffix/"
    else
        grep -v -e '^#' -e '<python-suffix>' "$here/installed-files"
    fi | sed "s|^\([0-9]* \)lib/<multiarch>/|\1$libdir/|; s/<config>/$config/"
}

# The installed Python module's path relative to the prefix; empty when none.
python_module() {
    [ -n "$python_suffix" ] && echo "lib/python3/dist-packages/torvane$python_suffix"
}

# Installs the build into ROOT with prefix /usr, as a package would.
install_into() {
    local root=$1
    DESTDIR=$root cmake --install "$build" --prefix /usr >"$scratch/install.log" 2>&1 ||
        { cat "$scratch/install.log" >&2; echo "cmake --install failed" >&2; exit 1; }
}

# The installed libtorvane.a links: it holds the API's symbols and the robot
# layer's under it, and none of
# the build tree's debug sections.
check_static_library() {
    local library=$1
    local symbol
    for symbol in 'torvane::Line::Scan' 'torvane::Robot::Activate' 'torvane::robot::LoadRobotFile'; do
        nm -C --defined-only "$library" 2>/dev/null | grep -qF "$symbol" || fail "$library lacks $symbol"
    done
    readelf -S -W "$library" 2>/dev/null | grep -q ' \.debug_' &&
        fail "$library has debug sections ($(du -h "$library" | cut -f1))"
}

as_other_user() {
    "${as_unprivileged[@]}" "$@"
}
