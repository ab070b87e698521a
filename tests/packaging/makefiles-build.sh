#!/bin/bash
# The build as most people run it, with the Makefiles generator (Ninja makes
# output folders by itself, Make does not): configured afresh, it makes the
# files that build steps write into folders of their own (manual pages,
# icons). Only those targets are built, not the whole tree a second time.
source "$(dirname "$0")/common.sh" "$@"
source_dir=$(cd "$here/../.." && pwd)
tree=$scratch/build
cmake -S "$source_dir" -B "$tree" -G "Unix Makefiles" -DTORVANE_BENCH=OFF >"$scratch/configure.log" 2>&1 ||
    { cat "$scratch/configure.log" >&2; echo "configuring with Makefiles failed" >&2; exit 1; }
cmake --build "$tree" --parallel "$(nproc)" --target torvane_icons torvane_changelog Torvane15_manual torvane-sim_manual \
    >"$scratch/build.log" 2>&1 ||
    { tail -n 30 "$scratch/build.log" >&2; echo "the Makefiles build failed" >&2; exit 1; }
for made in packaging/icons/16/torvane.png packaging/doc/changelog.gz apps/Torvane15/man/Torvane15.1.gz apps/torvane-sim/man/torvane-sim.1.gz; do
    [ -s "$tree/$made" ] || fail "the Makefiles build did not make $made"
done
finish
