// The known words nearest to one mistyped, for "did you mean scan?": a
// command's name, a parameter's. Near means few edits apart (a letter added,
// dropped or changed, or two neighbours swapped), letter case and "_" for "-"
// not counted ("STRETCH" is nearest "stretch"): at most one edit for a word
// of up to five letters, one more for each three letters beyond. A word
// nothing is near gets no suggestion.
//
// Pure functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace torvane::files {

// The words of `known` fewest edits from `word`, in the order of `known`;
// empty when none is near.
std::vector<std::string> NearestWords(std::string_view word, const std::vector<std::string>& known);

// "stretch", "get or set", "a, b or c": the words as a suggestion reads them.
std::string Alternatives(const std::vector<std::string>& words);

}  // namespace torvane::files
