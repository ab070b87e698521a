#!/bin/sh
# The layer check of the build passes on the source tree, and on a copy of it
# refuses a planted include that runs up the layers and one that runs across
# them, naming the file, the line and both layers of each.
# Usage: check-layers-test.sh SOURCE_DIR ARGUMENTS (the build's layers.cmake)
set -u
source_dir="$1"
arguments="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# check TREE: runs the check on TREE; sets status and out.
check() {
  out="$(cmake -DROOT="$1" -DARGUMENTS="$arguments" -P "$source_dir/cmake/CheckLayers.cmake" 2>&1)"
  status=$?
}

check "$source_dir"
[ "$status" -eq 0 ] || fail "the source tree: status $status: $out"

tree="$work/tree"
mkdir "$tree"
cp -R "$source_dir/src" "$source_dir/include" "$source_dir/apps" "$tree/"
check "$tree"
[ "$status" -eq 0 ] || fail "an untouched copy: status $status: $out"

# plant FILE HEADER: appends an include of HEADER to FILE; sets line.
plant() {
  printf '#include "%s"\n' "$2" >>"$tree/$1"
  line="$(wc -l <"$tree/$1")"
}
plant src/servo/core/Angles.cpp servo/session/ServoSession.h
up="src/servo/core/Angles.cpp:$line: the core layer includes \"servo/session/ServoSession.h\" of the session layer"
plant src/servo/tasks/IdChange.cpp servo/motion/MotionFile.h
across="src/servo/tasks/IdChange.cpp:$line: the tasks layer includes \"servo/motion/MotionFile.h\" of the motion layer"
plant apps/torvane/Help.cpp servo/Angles.h
below="apps/torvane/Help.cpp:$line: the cli layer includes \"servo/Angles.h\" of the core layer"
check "$tree"
[ "$status" -ne 0 ] || fail "planted includes pass: $out"
for refusal in "$up" "$across" "$below"; do
  case "$out" in *"$refusal"*) ;; *) fail "not refused: $refusal: $out" ;; esac
done
case "$out" in *"3 include(s) run up the layers"*) ;; *) fail "not three refusals: $out" ;; esac

[ "$failures" -eq 0 ] && echo "check-layers: all cases passed"
exit "$failures"
