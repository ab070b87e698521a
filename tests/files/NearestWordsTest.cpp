/*
 * Checks spelling suggestions: a typed word and a list of known names go into NearestWords, which
 * gives back the closest names or an empty list, and Alternatives joins such names into a phrase
 * for a message.
 */
#include "files/NearestWords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace torvane::files {
namespace {

// The order counts: "get" stands before "set", and the tie for "xet" is expected back in that
// order.
const std::vector<std::string> kCommands{"doctor", "ports", "scan", "dump",   "get",    "id",   "load", "offset",
                                         "rate",   "set",   "free", "follow", "motion", "move", "pose"};
const std::vector<std::string> kParameters{"stretch", "speed", "punch", "limit-high", "limit-low", "offset"};

TEST(NearestWords, AMistypedNameGetsTheNamesFewestEditsAwayAndAFarOneNone)
{
    // The member known is a reference, so each row points at one of the two lists above instead of
    // copying it.
    const struct {
        std::string typed;
        const std::vector<std::string>& known;
        std::vector<std::string> nearest;
    } cases[] = {
            {"scna", kCommands, {"scan"}},  // two neighbours swapped
            {"sca", kCommands, {"scan"}},
            {"gte", kCommands, {"get"}},
            {"sett", kCommands, {"set"}},
            {"mve", kCommands, {"move"}},
            {"fly", kCommands, {}},
            {"help", kCommands, {}},
            {"strech", kParameters, {"stretch"}},
            {"STRETCH", kParameters, {"stretch"}},  // case is not an edit
            {"limit_hihg", kParameters, {"limit-high"}},  // nor "_" for "-"
            {"limit-hi", kParameters, {"limit-high"}},
            {"limit-lw", kParameters, {"limit-low"}},
            {"temperature", kParameters, {}},
            {"", kParameters, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NearestWords(c.typed, c.known), c.nearest) << c.typed;
}

TEST(NearestWords, WordsEquallyNearAreAllGivenInTheirOrder)
{
    // One replaced letter turns "xet" into either name, so neither may win.
    EXPECT_EQ(NearestWords("xet", kCommands), (std::vector<std::string>{"get", "set"}));
    EXPECT_EQ(Alternatives({"stretch"}), "stretch");
    EXPECT_EQ(Alternatives({"get", "set"}), "get or set");
    EXPECT_EQ(Alternatives({"a", "b", "c"}), "a, b or c");
}

TEST(NearestWords, AHugeWordCostsNoMoreThanItsStart)
{
    // 1 << 20 is 1048576 letters, far from each parameter name, so nothing may be suggested.
    EXPECT_TRUE(NearestWords(std::string(1 << 20, 's'), kParameters).empty());
}

}  // namespace
}  // namespace torvane::files
