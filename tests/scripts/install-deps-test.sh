#!/bin/sh
# scripts/install-deps as root and as a normal user, against stand-ins for
# dpkg-query, apt-get and sudo that record how they were called.
# Usage: install-deps-test.sh PATH/TO/install-deps
set -u
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"
cp "$1" "$work/install-deps"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Two sets of tools: with sudo and without.
for set in with-sudo without-sudo; do
  mkdir "$work/$set"
  for tool in sh grep id cat; do ln -s "$(command -v "$tool")" "$work/$set/$tool"; done
  cat >"$work/$set/dpkg-query" <<'TOOL'
#!/bin/sh
# Every package counts as installed except those named in $MISSING.
for package; do :; done
case " $MISSING " in *" $package "*) exit 1 ;; esac
echo "install ok installed"
TOOL
  cat >"$work/$set/apt-get" <<'TOOL'
#!/bin/sh
echo "apt-get $* as uid $(id -u)" >>"$LOG"
TOOL
done
cat >"$work/with-sudo/sudo" <<'TOOL'
#!/bin/sh
echo "sudo $*" >>"$LOG"
exec "$@"
TOOL
chmod 0755 "$work"/*/dpkg-query "$work"/*/apt-get "$work/with-sudo/sudo"

# A normal user: the one running the test, or nobody when that is root.
setpriv="$(command -v setpriv || true)"
as_user() {
  if [ "$(id -u)" -ne 0 ]; then "$@"
  elif [ -n "$setpriv" ]; then "$setpriv" --reuid=65534 --regid=65534 --clear-groups -- "$@"
  else return 77
  fi
}
user_uid="$(as_user id -u 2>/dev/null || id -u)"

# run TOOLS MISSING AS: runs install-deps; sets status, out, err, log.
run() {
  log="$work/log"
  : >"$log"
  chmod 0666 "$log"
  $3 env -i PATH="$work/$1" MISSING="$2" LOG="$log" sh "$work/install-deps" >"$work/out" 2>"$work/err"
  status=$?
  out="$(cat "$work/out")"
  err="$(cat "$work/err")"
  log="$(cat "$log")"
}
nl='
'

run with-sudo "xvfb xauth" as_user
[ "$status" -eq 0 ] || fail "normal user with sudo: status $status ($err)"
[ "$log" = "sudo apt-get update${nl}apt-get update as uid $user_uid${nl}sudo apt-get install -y xvfb xauth${nl}apt-get install -y xvfb xauth as uid $user_uid" ] ||
  fail "normal user with sudo: only apt-get goes through sudo, and only once each: $log"
case "$out" in *"xvfb xauth"*sudo*) ;; *) fail "normal user with sudo: says what and how: $out" ;; esac

run without-sudo "xvfb xauth" as_user
[ "$status" -eq 1 ] || fail "normal user without sudo: status $status"
[ -z "$log" ] || fail "normal user without sudo: ran $log"
case "$err" in *"xvfb xauth"*root*) ;; *) fail "normal user without sudo: says what to do: $err" ;; esac

run with-sudo "" as_user
[ "$status" -eq 0 ] && [ -z "$log" ] && [ -z "$out$err" ] || fail "nothing missing: status $status, ran $log, said $out$err"

if [ "$(id -u)" -eq 0 ]; then
  run with-sudo "xvfb xauth" ""
  [ "$status" -eq 0 ] || fail "root: status $status ($err)"
  [ "$log" = "apt-get update as uid 0${nl}apt-get install -y xvfb xauth as uid 0" ] || fail "root: installs without sudo: $log"
fi

[ "$failures" -eq 0 ] && echo "install-deps: all cases passed"
exit "$failures"
