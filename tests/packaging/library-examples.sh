#!/bin/bash
# The C++ library installed into a temporary prefix with DESTDIR serves a
# program built out of tree against that prefix alone, with CMake and with
# pkg-config; both builds of the C++ example and the Python example run
# against the installed virtual servo, and end with the failure's exit status
# when the port is missing.
source "$(dirname "$0")/common.sh" "$@"
root=$scratch/root
install_into "$root"
prefix=$root/usr
examples=$prefix/share/doc/torvane/examples

cmake -S "$examples/cpp" -B "$scratch/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" >"$scratch/cmake.log" 2>&1 &&
    cmake --build "$scratch/cmake-build" >>"$scratch/cmake.log" 2>&1 ||
    { cat "$scratch/cmake.log" >&2; fail "the example did not build with find_package(Torvane)"; }
# The library's own include folder must be the only one the example sees.
flags=$(PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig pkg-config --cflags --libs torvane) ||
    fail "pkg-config does not find torvane.pc"
# shellcheck disable=SC2086 # the flags are words
g++ -std=c++20 "$examples/cpp/scan_and_move.cpp" $flags -o "$scratch/pkg-config-build" 2>"$scratch/g++.log" ||
    { cat "$scratch/g++.log" >&2; fail "the example did not build with pkg-config: $flags"; }

export XDG_RUNTIME_DIR=$scratch/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
"$prefix/bin/torvane-sim" --id 4 --rate 625000 --no-wire-delay >"$scratch/sim.log" 2>&1 &
background_pids="$background_pids $!"
for _ in $(seq 100); do
    port=$(sed -n 's/^torvane-sim: \(COM[0-9]*\) -> .*/\1/p' "$scratch/sim.log")
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { cat "$scratch/sim.log" >&2; fail "torvane-sim did not start"; finish; }

# Runs one example, given as a command, against the servo and a missing port.
check_example() {
    local out status
    out=$("$@" "$port" 2>&1)
    status=$?
    [ "$status" -eq 0 ] || fail "$* $port ended with $status: $out"
    grep -qx "servo 4 at 625000 bit/s" <<<"$out" || fail "$* did not find the servo: $out"
    grep -qx "free at [0-9]*" <<<"$out" || fail "$* did not let the servo go: $out"
    out=$("$@" COM250 2>&1)
    status=$?
    [ "$status" -eq 3 ] || fail "$* COM250 ended with $status, expected 3 (the port): $out"
}
[ -x "$scratch/cmake-build/scan_and_move" ] && check_example "$scratch/cmake-build/scan_and_move"
[ -x "$scratch/pkg-config-build" ] && check_example "$scratch/pkg-config-build"
if [ -n "$python_suffix" ]; then
    check_example env PYTHONPATH="$prefix/lib/python3/dist-packages" PYTHONDONTWRITEBYTECODE=1 \
        python3 "$examples/python/scan_and_move.py"
fi
finish
