#!/bin/bash
# The C++ library installed into a temporary prefix with DESTDIR serves
# programs built out of tree against that prefix alone, with CMake and with
# pkg-config; both builds of each C++ example and the Python examples run
# against the installed virtual servo (the control loop for 500 ticks on a
# robot of two virtual lines), and end with the failure's exit status when a
# port is missing.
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
# A program of robots links what the static library's robot layer needs (yaml-cpp) too.
static_flags=$(PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig pkg-config --cflags --libs --static torvane)
# shellcheck disable=SC2086 # the flags are words
g++ -std=c++20 "$examples/cpp/control_loop.cpp" $static_flags -o "$scratch/pkg-config-loop" 2>"$scratch/g++.log" ||
    { cat "$scratch/g++.log" >&2; fail "the control loop did not build with pkg-config: $static_flags"; }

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

# The control loop on a robot of two virtual lines, its ports put on them for the run.
robot=$scratch/biped.yaml
cat >"$robot" <<'EOF'
torvane_robot: 1
name: biped
lines:
  legs: {port: /dev/serial/by-id/usb-example-legs, rate: 1250000}
  arms: {port: /dev/serial/by-id/usb-example-arms, rate: 625000}
joints:
  left_knee:  {line: legs, id: 3, limits_deg: [-90, 10]}
  right_knee: {line: legs, id: 4, reverse: true}
  left_elbow: {line: arms, id: 1}
rest_deg: {left_knee: -10, right_knee: 5, left_elbow: 10}
EOF
"$prefix/bin/torvane-sim" --robot "$robot" --no-wire-delay >"$scratch/robot-sim.log" 2>&1 &
background_pids="$background_pids $!"
lines=""
for _ in $(seq 100); do
    lines=$(sed -n 's/^torvane-sim: use \(.*\)/\1/p' "$scratch/robot-sim.log" | sed 's/--line //g')
    [ -n "$lines" ] && break
    sleep 0.1
done
[ -n "$lines" ] || { cat "$scratch/robot-sim.log" >&2; fail "torvane-sim --robot did not start"; finish; }

# Runs one control loop, given as a command, for 500 ticks and against missing ports.
check_loop() {
    local out status
    # shellcheck disable=SC2086 # the lines are words
    out=$(timeout 120 "$@" "$robot" 500 $lines 2>&1)
    status=$?
    [ "$status" -eq 0 ] || fail "$* $robot 500 $lines ended with $status: $out"
    grep -q "^500 ticks at 100 Hz: " <<<"$out" || fail "$* did not run 500 ticks: $out"
    out=$(timeout 60 "$@" "$robot" 10 legs=COM250 arms=COM251 2>&1)
    status=$?
    [ "$status" -eq 3 ] || fail "$* on COM250 ended with $status, expected 3 (the port): $out"
}
[ -x "$scratch/cmake-build/control_loop" ] && check_loop "$scratch/cmake-build/control_loop"
[ -x "$scratch/pkg-config-loop" ] && check_loop "$scratch/pkg-config-loop"
if [ -n "$python_suffix" ]; then
    check_loop env PYTHONPATH="$prefix/lib/python3/dist-packages" PYTHONDONTWRITEBYTECODE=1 \
        python3 "$examples/python/control_loop.py"
fi
finish
