#!/bin/bash
# Each installed header of the C++ library compiles alone under -Wall -Wextra
# -Wpedantic -Werror, includes only headers of the library and of the C++
# standard library, and names no type of the library's insides: no namespace
# of an internal layer (one for each src/<layer>/include/<name>), no class
# declared at namespace level without its definition in a public header (a
# private state is declared inside its class, as Line::Impl is).
# The checks first prove themselves on planted headers that break each rule.
# Usage: headers-stand-alone.sh CXX SOURCE_DIR GENERATED_INCLUDE_DIR
set -u
cxx=$1
source_dir=$2
generated=$3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/torvane-headers.XXXXXX") || exit 1
trap 'rm -rf -- "$scratch"' EXIT

# The headers of the C++20 standard library.
standard=" algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv chrono
cinttypes climits clocale cmath codecvt compare complex concepts condition_variable coroutine csetjmp csignal
cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque exception execution filesystem
format forward_list fstream functional future initializer_list iomanip ios iosfwd iostream istream iterator
latch limits list locale map memory memory_resource mutex new numbers numeric optional ostream queue random
ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span sstream stack stdexcept
stop_token streambuf string string_view strstream syncstream system_error thread tuple type_traits typeindex
typeinfo unordered_map unordered_set utility valarray variant vector version "
standard=$(tr '\n' ' ' <<<"$standard")

# The namespaces of the layers inside, one for each folder in an include/ of
# src: servo, platform, api, files, ...
internal=$(find "$source_dir/src" -type d -path '*/include/*' -prune -printf '%f\n' | sort -u | paste -sd'|')
[ -n "$internal" ] || { echo "FAIL: no internal layer found under $source_dir/src" >&2; exit 1; }

# check_headers DIR...: prints one line per fault of the headers DIR/torvane/*.hpp
# (the first DIR holding the library's, the others on the include path too).
check_headers() {
    local includes=() dir header name
    for dir in "$@"; do includes+=(-I "$dir"); done
    local headers=("$1"/torvane/*.hpp)
    [ -f "${headers[0]}" ] || { echo "no header in $1/torvane"; return; }
    for dir in "${@:2}"; do headers+=("$dir"/torvane/*.hpp); done
    for header in "${headers[@]}"; do
        [ -f "$header" ] || continue
        name=$(basename "$header")
        printf '#include <torvane/%s>\n' "$name" >"$scratch/alone.cpp"
        "$cxx" -std=c++20 -Wall -Wextra -Wpedantic -Werror "${includes[@]}" -c "$scratch/alone.cpp" \
            -o "$scratch/alone.o" >"$scratch/compiler.log" 2>&1 ||
            echo "$name does not compile alone: $(head -n3 "$scratch/compiler.log" | tr '\n' ' ')"
        sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*\([<"][^>"]*[>"]\).*/\1/p' "$header" |
            while read -r included; do
                local file=${included:1:-1}
                [[ $file == torvane/*.hpp ]] && continue
                [[ $standard == *" $file "* ]] && continue
                echo "$name includes $included, which is neither the library's nor the standard library's"
            done
        grep -nE "\b($internal)::" "$header" | sed "s|^|$name names an internal namespace: |"
        grep -nE "^[[:space:]]*namespace[[:space:]]+" "$header" | grep -vE "namespace[[:space:]]+torvane[[:space:]]*\{" |
            sed "s|^|$name opens a namespace that is not torvane: |"
        sed -n 's/^\(class\|struct\)[[:space:]]\+\([A-Za-z_][A-Za-z0-9_]*\)[[:space:]]*;.*/\2/p' "$header" |
            while read -r declared; do
                grep -qE "^[[:space:]]*(class|struct)[[:space:]]+$declared([[:space:]]*:[^;]*)?[[:space:]]*\{?$" \
                    "${headers[@]}" ||
                    echo "$name declares $declared, which no public header defines"
            done
    done
}

# The checks catch what they are for: planted headers with an internal
# include, an internal namespace and an undefined internal type.
planted=$scratch/planted
mkdir -p "$planted/torvane"
cat >"$planted/torvane/Leaky.hpp" <<'EOF'
#pragma once
#include "servo/Port.h"
namespace torvane {
struct LineState;
void Open(servo::Port& port);
}  // namespace torvane
EOF
caught=$(check_headers "$planted")
for fault in "does not compile alone" "includes \"servo/Port.h\"" "names an internal namespace" "declares LineState"; do
    grep -qF "$fault" <<<"$caught" || { echo "FAIL: the check misses a header that $fault:" >&2; echo "$caught" >&2; exit 1; }
done

faults=$(check_headers "$source_dir/include" "$generated")
if [ -n "$faults" ]; then
    echo "$faults" | sed 's/^/FAIL: /' >&2
    exit 1
fi
[ -f "$generated/torvane/version.hpp" ] || { echo "FAIL: no torvane/version.hpp in $generated" >&2; exit 1; }
echo "every public header stands alone"
