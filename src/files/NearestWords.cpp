/*
 * Finds the known words closest to a mistyped one and joins them for a message. NearestWords folds
 * the typed word and each candidate the same way, counts the edits between them and keeps the
 * closest within a limit set by the typed length. Alternatives turns such a list into a phrase.
 */
#include "files/NearestWords.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace torvane::files {
namespace {

// A mistyped word longer than this is compared by its start only: a name
// typed by hand is short, and the comparison costs the product of the lengths.
constexpr std::size_t kLongestCompared = 64;

std::string Folded(std::string_view word)
{
    std::string folded(word.substr(0, kLongestCompared));
    for (char& c : folded) {
        // ASCII only, whatever the locale. "_" and "-" count as equal, so "Dead_Band" is 0 edits
        // from "dead-band".
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (c == '_')
            c = '-';
    }
    return folded;
}

// Edits from `a` to `b`: insertions, deletions, changes and swaps of two neighbours.
std::size_t Edits(const std::string& a, const std::string& b)
{
    const std::size_t columns = b.size() + 1;
    // Three rows are enough, reused by i % 3: a swap looks back two rows and nothing looks back
    // further.
    std::vector<std::size_t> rows(3 * columns);
    auto cell = [&](std::size_t i, std::size_t j) -> std::size_t& { return rows[(i % 3) * columns + j]; };
    for (std::size_t i = 0; i <= a.size(); ++i) {
        for (std::size_t j = 0; j <= b.size(); ++j) {
            if (i == 0 || j == 0) {
                cell(i, j) = i + j;
                continue;
            }
            const std::size_t changed = a[i - 1] == b[j - 1] ? 0 : 1;
            std::size_t best = std::min({cell(i - 1, j) + 1, cell(i, j - 1) + 1, cell(i - 1, j - 1) + changed});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                best = std::min(best, cell(i - 2, j - 2) + 1);
            cell(i, j) = best;
        }
    }
    return cell(a.size(), b.size());
}

// The limit grows with the word: 5 letters allow 1 edit, 6 allow 2, 9 allow 3.
std::size_t MostEdits(std::size_t length) { return length <= 5 ? 1 : 1 + (length - 3) / 3; }

}  // namespace

std::vector<std::string> NearestWords(std::string_view word, const std::vector<std::string>& known)
{
    const std::string typed = Folded(word);
    std::size_t fewest = std::numeric_limits<std::size_t>::max();
    std::vector<std::string> nearest;
    for (const std::string& candidate : known) {
        const std::size_t edits = Edits(typed, Folded(candidate));
        if (edits > MostEdits(typed.size()) || edits > fewest)
            continue;
        // A closer candidate drops the earlier ones; equally close ones stay, in the order of
        // `known`.
        if (edits < fewest)
            nearest.clear();
        fewest = edits;
        nearest.push_back(candidate);
    }
    return nearest;
}

std::string Alternatives(const std::vector<std::string>& words)
{
    std::string text;
    // Gives "a", "a or b" or "a, b or c"; an empty list gives an empty text.
    for (std::size_t i = 0; i < words.size(); ++i)
        text += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
    return text;
}

}  // namespace torvane::files
