#!/bin/sh
# scripts/run in a copy of the scripts, against stand-ins for cmake, the
# virtual servo and the window that record how they were called: it builds
# only what it runs, opens the window on the virtual servo's port with the
# arguments given, and stops the virtual servo when the window closes.
# Usage: run-test.sh SOURCE_DIR
set -u
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

tree="$work/tree"
mkdir -p "$tree/scripts" "$work/tools" "$tree/build/apps/torvane-sim" "$tree/build/apps/Torvane15"
cp "$1/scripts/run" "$1/scripts/build" "$tree/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$tree/scripts/install-deps"
cat >"$work/tools/cmake" <<'TOOL'
#!/bin/sh
echo "$*" >>"$LOG.cmake"
[ "$1" = -S ] && : >build/CMakeCache.txt
exit 0
TOOL
# Like the virtual servo, it ends with status 0 on SIGTERM.
cat >"$tree/build/apps/torvane-sim/torvane-sim" <<'TOOL'
#!/bin/sh
echo $$ >"$LOG.sim"
echo "torvane-sim: COM7 -> /dev/pts/99"
sleep 600 &
trap 'kill $!; exit 0' TERM
wait
TOOL
printf '#!/bin/sh\necho 6\n' >"$tree/build/apps/Torvane15/torvane-port-index"
cat >"$tree/build/apps/Torvane15/Torvane15" <<'TOOL'
#!/bin/sh
echo "$*" >"$LOG.window"
tr -d '\r' <"$(dirname "$0")/Torvane.ini" >"$LOG.ini"
TOOL
chmod 0755 "$tree"/scripts/* "$work/tools/cmake" "$tree"/build/apps/*/*

out="$(DISPLAY=:99 LOG="$work/log" PATH="$work/tools:$PATH" sh "$tree/scripts/run" -V --lang en 2>&1)" ||
  fail "scripts/run ended with $?: $out"

builds="$(grep -e '--build' "$work/log.cmake")"
case "$builds" in
  "--build build --parallel "*" --target Torvane15 torvane-sim torvane-port-index") ;;
  *) fail "builds other than the window and the virtual servo: $builds" ;;
esac
[ "$(cat "$work/log.window" 2>/dev/null)" = "-V --lang en" ] ||
  fail "the window got '$(cat "$work/log.window" 2>/dev/null)', expected '-V --lang en'"
grep -qx CommPortName=COM7 "$work/log.ini" && grep -qx CommPort=6 "$work/log.ini" ||
  fail "the window's settings do not choose the virtual servo's port: $(cat "$work/log.ini")"
! kill -0 "$(cat "$work/log.sim")" 2>/dev/null || fail "the virtual servo still runs after the window closed"

[ "$failures" -eq 0 ] && echo "run: all cases passed"
exit "$failures"
