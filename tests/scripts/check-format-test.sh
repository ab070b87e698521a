#!/bin/sh
# scripts/check-format passes on the source tree, and on a small tree of its
# own fails naming exactly the file planted misformatted, while a build tree
# and a hidden folder inside it are not looked at.
# Usage: check-format-test.sh SOURCE_DIR
set -u
source_dir="$1"
check="$source_dir/scripts/check-format"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

out="$("$check" "$source_dir" 2>&1)" || fail "the source tree is not formatted: $out"

# check TREE: runs the check on TREE; sets status and out.
check() {
  out="$("$check" "$1" 2>&1)"
  status=$?
}
tree="$work/tree"
mkdir -p "$tree/src" "$tree/build-x" "$tree/.cache"
cp "$source_dir/.clang-format" "$tree/"
printf 'int Twice(int x)\n{\n    const int twice = 2 * x;\n    return twice;\n}\n' >"$tree/src/Good.cpp"
misformatted='int  Twice( int x ) { return 2*x; }'
printf '%s\n' "$misformatted" >"$tree/build-x/Generated.cpp"
: >"$tree/build-x/CMakeCache.txt"
printf '%s\n' "$misformatted" >"$tree/.cache/Kept.cpp"

check "$tree"
[ "$status" -eq 0 ] || fail "a formatted tree: status $status: $out"

printf '%s\n' "$misformatted" >"$tree/src/Bad.h"
check "$tree"
[ "$status" -eq 1 ] || fail "a planted misformat: status $status, expected 1: $out"
case "$out" in *"  src/Bad.h"*) ;; *) fail "a planted misformat is not named: $out" ;; esac
case "$out" in *Good.cpp* | *Generated.cpp* | *Kept.cpp*) fail "names a file it should not: $out" ;; esac

rm "$tree/src/Bad.h" "$tree/src/Good.cpp"
check "$tree"
[ "$status" -eq 2 ] || fail "a tree without C++ files: status $status, expected 2: $out"

[ "$failures" -eq 0 ] && echo "check-format: all cases passed"
exit "$failures"
