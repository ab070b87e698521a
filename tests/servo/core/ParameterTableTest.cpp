// The parameter block's digit rules and write guard, and the one parameter
// table: decoding, encoding, ranges, defaults and file keys.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "servo/Offset.h"
#include "servo/ParameterBlock.h"
#include "servo/ParameterTable.h"

namespace torvane::servo {
namespace {

// A block as a servo might store it: every digit distinct from what the
// tests write, check words inside the accepted range.
ParameterBlock StoredBlock()
{
    std::vector<std::uint8_t> bytes(ParameterBlock::kSize);
    // 7 and 16 share no factor, so any 16 neighbouring positions get 16 different digits, and each
    // value stays within 0..15.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 7 + 3) % 16);
    auto block = *ParameterBlock::FromBytes(bytes);
    // The pattern alone need not give acceptable check words, so each is overwritten with 38000,
    // well inside 30000..45000. Tests can then spoil one word at a time.
    for (std::size_t at : kCheckWordPositions)
        block.SetValue(at, 4, 38000);
    return block;
}

// Returns the raw digits as ints, so that a mismatch prints as numbers. The caller keeps from +
// count within the 58 positions.
std::vector<int> Digits(const ParameterBlock& block, std::size_t from, std::size_t count)
{
    std::vector<int> digits;
    for (std::size_t i = from; i < from + count; ++i)
        digits.push_back(block[i]);
    return digits;
}

// For names that are in the table only: FindParameter returns null for others, and the result is
// dereferenced unchecked.
int Decoded(const ParameterBlock& block, std::string_view name) { return DecodeParameter(block, *FindParameter(name)); }

TEST(BlockValue, HoldsExactly58Bytes)
{
    EXPECT_FALSE(ParameterBlock::FromBytes(std::vector<std::uint8_t>(57)));
    EXPECT_FALSE(ParameterBlock::FromBytes(std::vector<std::uint8_t>(59)));
    std::vector<std::uint8_t> bytes(58);
    // 0xF3 is no digit, yet it has to come back unchanged: bytes are neither masked nor refused
    // when a block is built.
    bytes[57] = 0xF3;
    const auto block = ParameterBlock::FromBytes(bytes);
    ASSERT_TRUE(block);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), block->Bytes().begin()));
}

TEST(BlockValue, DigitsCountWithTheirWholeByte)
{
    std::vector<std::uint8_t> bytes(58);
    bytes[0] = 0x01;
    bytes[1] = 0x20;  // not a digit: enters with 32
    bytes[2] = 0x0A;
    bytes[3] = 0x0B;
    const auto block = *ParameterBlock::FromBytes(bytes);
    EXPECT_EQ(block.Value(0, 2), 16 + 32);
    // The weights are 4096, 256, 16 and 1, and each byte counts in full: 4096 + 8192 + 160 + 11 =
    // 12459. Masking the 0x20 down to its low digit would lose the 8192.
    EXPECT_EQ(block.Value(0, 4), 4096 + 256 * 32 + 16 * 10 + 11);
}

TEST(BlockValue, ValuesPastTheEndAreRefused)
{
    ParameterBlock block;
    // A value must end within the block: 57 + 2 and 55 + 4 both reach 59, while 54 + 4 = 58 just
    // fits.
    EXPECT_THROW(block.Value(57, 2), std::out_of_range);
    EXPECT_THROW(block.SetValue(55, 4, 1), std::out_of_range);
    // Refused for its width, since five digits from position 0 would lie well inside the block.
    EXPECT_THROW(block.Value(0, 5), std::out_of_range);
    EXPECT_NO_THROW(block.SetValue(54, 4, 1));
}

TEST(BlockValue, CheckWordsMustLieIn30000To45000)
{
    struct Case {
        int word;
        bool writable;
    };
    // Both limits belong to the accepted range, so each is tested together with its neighbour
    // outside.
    for (const Case c : {Case{30000, true}, Case{45000, true}, Case{29999, false}, Case{45001, false}}) {
        for (std::size_t at : kCheckWordPositions) {
            // A new block for every position leaves the other check words at 38000, which shows
            // that a single bad word is enough to refuse the block.
            auto block = StoredBlock();
            block.SetValue(at, 4, c.word);
            EXPECT_EQ(IsBlockWritable(block), c.writable) << c.word << " at " << at;
        }
    }
    auto block = StoredBlock();
    block.SetValue(38, 4, 30000);
    // 30000 is 0x7530, stored with the highest digit first; 45000 is 0xAFC8.
    EXPECT_EQ(Digits(block, 38, 4), (std::vector<int>{7, 5, 3, 0}));
    block.SetValue(38, 4, 45000);
    EXPECT_EQ(Digits(block, 38, 4), (std::vector<int>{10, 15, 12, 8}));
    EXPECT_TRUE(IsBlockWritable(StoredBlock()));
}

// Stated as plain numbers, so a changed range or default shows here.
TEST(ParameterTable, RowsCarryTheirPositionsRangesDefaultsAndFileKeys)
{
    struct Row {
        const char* name;
        std::size_t position;
        int min, max, factory;
        const char* key;
        int fileDefault;
    };
    // The order is part of the check, since row i is compared with kParameters[i]. Reverse,
    // rotation and slave share position 14 because each is one flag of the same two digits. The
    // factory default and the file default are separate columns and often differ: 60 and 100 for
    // stretch.
    const Row rows[] = {
            {"stretch", 36, 1, 127, 60, "STR", 100},
            {"speed", 34, 1, 127, 127, "SPD", 100},
            {"temperature", 28, 0, 255, 128, "TMP", 128},
            {"current", 30, 0, 255, 128, "CUR", 128},
            {"punch", 6, 1, 10, 1, "PUNCH", 5},
            {"deadband", 8, 1, 5, 2, "DBAND", 3},
            {"damping", 10, 1, 255, 128, "DUMP", 128},
            {"protection", 12, 10, 255, 250, "SAF", 100},
            {"reverse", 14, 0, 1, 0, "REVERSE", 0},
            {"rotation", 14, 0, 1, 0, "KRKR", 0},
            {"slave", 14, 0, 1, 0, "SLAVE", 0},
            {"limit-high", 16, 8000, 12000, 11500, "LIM_L", 11500},
            {"limit-low", 20, 3000, 7000, 3500, "LIM_R", 3500},
            {"offset", 54, 190, 250, 220, "", 0},
    };
    // An ASSERT, because the loop below indexes kParameters by the rows of this list.
    ASSERT_EQ(kParameterCount, std::size(rows) + 1);  // and the read-only version
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        const Parameter& p = kParameters[i];  // the files' key order
        EXPECT_EQ(p.name, row.name);
        EXPECT_EQ(p.position, row.position) << row.name;
        EXPECT_EQ(p.min, row.min) << row.name;
        EXPECT_EQ(p.max, row.max) << row.name;
        EXPECT_EQ(p.factoryDefault, row.factory) << row.name;
        EXPECT_EQ(p.fileKey, row.key) << row.name;
        EXPECT_EQ(p.fileDefault, row.fileDefault) << row.name;
    }
    // Fetched by name and not by index, so the test does not depend on where the version row
    // stands.
    const Parameter& version = ParameterNamed("version");
    EXPECT_EQ(version.position, 32u);
    EXPECT_EQ(version.role, Role::ReadOnly);
}

TEST(ParameterTable, NamesAndFileKeysFindTheirRows)
{
    // Compares addresses: both lookups must return the row in the table itself, not an equal copy.
    EXPECT_EQ(FindParameter("limit-high"), &ParameterNamed("limit-high"));
    // Parameter names are case-sensitive, whereas file keys are not, as lim_l below shows.
    EXPECT_EQ(FindParameter("LIMIT-HIGH"), nullptr);
    EXPECT_EQ(FindParameter("nothing"), nullptr);
    EXPECT_EQ(FindParameterByFileKey("lim_l"), &ParameterNamed("limit-high"));
    EXPECT_EQ(FindParameterByFileKey("DUMP"), &ParameterNamed("damping"));
    EXPECT_EQ(FindParameterByFileKey(""), nullptr);
    EXPECT_EQ(FindParameterByFileKey("OFFSET"), nullptr);
    // IndexOf accepts only a row of the table, so a copy throws although its fields are equal.
    const Parameter copy = ParameterNamed("speed");
    EXPECT_THROW(IndexOf(copy), std::invalid_argument);
}

TEST(ParameterTable, DecodeYieldsStoredValuesAndTheControlsClampThem)
{
    auto block = StoredBlock();
    // Decoding halves the stored stretch and drops the remainder: 121 / 2 = 60.
    block.SetValue(36, 2, 121);  // stretch stored doubled
    block.SetValue(6, 2, 15);  // punch above its range
    block.SetValue(12, 2, 5);  // protection below its range
    // The flags are separate bits: 0x01 is reverse, 0x10 rotation and 0x80 slave, so 0x81 sets the
    // first and the last.
    block.SetValue(14, 2, 0x81);
    block.SetValue(54, 2, 0xDC);
    block.SetValue(32, 2, 0x12);
    block.SetValue(16, 4, 12001);
    EXPECT_EQ(Decoded(block, "stretch"), 60);
    EXPECT_EQ(Decoded(block, "punch"), 15);
    EXPECT_EQ(Decoded(block, "protection"), 5);
    EXPECT_EQ(Decoded(block, "reverse"), 1);
    EXPECT_EQ(Decoded(block, "rotation"), 0);
    EXPECT_EQ(Decoded(block, "slave"), 1);
    EXPECT_EQ(Decoded(block, "offset"), 220);
    EXPECT_EQ(Decoded(block, "version"), 18);
    EXPECT_EQ(VersionOf(block), 18);
    EXPECT_EQ(Decoded(block, "limit-high"), 12001);

    // Decoding reports what is stored, even out of range; clamping is a separate step on the
    // decoded values. The block itself changes only when the result is encoded.
    const ParameterValues shown = ClampedToControls(DecodeBlock(block));
    EXPECT_EQ(shown.Get(ParameterNamed("punch")), 10);
    EXPECT_EQ(shown.Get(ParameterNamed("protection")), 10);
    EXPECT_EQ(shown.Get(ParameterNamed("limit-high")), 12000);
    EXPECT_EQ(shown.Get(ParameterNamed("offset")), 220);  // the offset has no limit here
    EXPECT_EQ(shown.Get(ParameterNamed("version")), 18);
    EXPECT_EQ(shown.Get(ParameterNamed("stretch")), 60);

    EncodeBlock(block, shown);
    // Stretch is doubled again on the way back: 60 * 2 = 120 = 0x78. The odd 121 stored before is
    // lost.
    EXPECT_EQ(Digits(block, 36, 2), (std::vector<int>{7, 8}));
    EXPECT_EQ(Digits(block, 6, 2), (std::vector<int>{0, 10}));
    EXPECT_EQ(Digits(block, 12, 2), (std::vector<int>{0, 10}));
    // The version was among the values handed to EncodeBlock, yet its digits 1 and 2 remain.
    EXPECT_EQ(Digits(block, 32, 2), (std::vector<int>{1, 2}));
}

TEST(ParameterTable, EncodeKeepsTheFlagsItDoesNotOwn)
{
    auto block = StoredBlock();
    // With every bit set, any flag that encoding clears without owning it would show.
    block.SetValue(14, 2, 0xFF);
    ParameterValues values = ClampedToControls(DecodeBlock(block));
    values.Set(ParameterNamed("reverse"), 1);
    values.Set(ParameterNamed("rotation"), 0);
    values.Set(ParameterNamed("slave"), 0);
    EncodeBlock(block, values);
    // Clearing rotation (0x10) and slave (0x80) turns 0xFF into 0x6F. The other bits of the pair
    // keep their stored state.
    EXPECT_EQ(Digits(block, 14, 2), (std::vector<int>{6, 15}));

    block.SetValue(14, 2, 0x00);
    values.Set(ParameterNamed("rotation"), 1);
    values.Set(ParameterNamed("slave"), 1);
    values.Set(ParameterNamed("reverse"), 0);
    EncodeBlock(block, values);
    // The opposite case: from 0x00 only the two requested bits appear, 0x10 | 0x80 = 0x90.
    EXPECT_EQ(Digits(block, 14, 2), (std::vector<int>{9, 0}));
}

TEST(ParameterTable, FactoryDefaultsEncodeToTheirDigits)
{
    auto block = StoredBlock();
    // Starting from 0xFF shows that the defaults really clear the three flags: 0xFF without 0x91
    // is 0x6E, digits 6 and 14.
    block.SetValue(14, 2, 0xFF);
    const auto before = block;
    ParameterValues defaults = FactoryDefaults();
    defaults.Clear(ParameterNamed("offset"));  // the window's PROGRAM sends the servo's own offset back
    EncodeBlock(block, defaults);
    // Each value is written in hexadecimal digits, highest first: 11500 = 0x2CEC gives 2, 12, 14,
    // 12. Stretch 60 is doubled to 0x78, while speed 127 goes in as it is, 0x7F.
    const std::pair<std::size_t, std::vector<int>> expected[] = {
            {6, {0, 1}},           {8, {0, 2}},  {10, {8, 0}}, {12, {15, 10}}, {14, {6, 14}}, {16, {2, 12, 14, 12}},
            {20, {0, 13, 10, 12}}, {28, {8, 0}}, {30, {8, 0}}, {34, {7, 15}},  {36, {7, 8}},
    };
    // Marks the positions listed above, so the loop below can demand that each of the others is
    // unchanged, the cleared offset at 54 and 55 among them.
    std::vector<bool> owned(ParameterBlock::kSize, false);
    for (const auto& [at, digits] : expected) {
        EXPECT_EQ(Digits(block, at, digits.size()), digits) << "at " << at;
        for (std::size_t i = 0; i < digits.size(); ++i)
            owned[at + i] = true;
    }
    for (std::size_t i = 0; i < ParameterBlock::kSize; ++i) {
        if (!owned[i]) {
            EXPECT_EQ(block[i], before[i]) << "position " << i;
        }
    }
}

TEST(ParameterTable, EncodeAfterDecodeGivesTheSameBlock)
{
    auto block = StoredBlock();
    // Stored stretch must be even to come back unchanged; make every ranged value fit.
    EncodeBlock(block, ClampedToControls(DecodeBlock(block)));
    // Taken after one round of clamping and encoding. From here on another decode and encode must
    // change nothing, which would not hold for an odd stretch or a value outside its range.
    const auto settled = block;
    EncodeBlock(block, DecodeBlock(block));
    EXPECT_EQ(block, settled);
}

TEST(ParameterTable, OffsetAndRateCodeWritesTouchOnlyTheirPositions)
{
    const auto stored = StoredBlock();
    auto block = stored;
    EncodeParameter(block, ParameterNamed("offset"), 250);
    EXPECT_EQ(Digits(block, 54, 2), (std::vector<int>{15, 10}));
    // The rate code is a number from the rate table, not a bit rate: 10 stands for 115200. It
    // fills two digits at position 26, hence 0 and 10.
    SetRateCode(block, 10);
    EXPECT_EQ(Digits(block, 26, 2), (std::vector<int>{0, 10}));
    EXPECT_EQ(RateCodeOf(block), 10);
    for (std::size_t i = 0; i < ParameterBlock::kSize; ++i) {
        if (i != 54 && i != 55 && i != 26 && i != 27) {
            EXPECT_EQ(block[i], stored[i]) << "position " << i;
        }
    }
    // Checked last to show that the rate code write left the offset written before it alone.
    EXPECT_EQ(Decoded(block, "offset"), 250);
}

TEST(ParameterTable, OnlyValuesInRangeOfWritableRowsMayBeWritten)
{
    struct Case {
        const char* name;
        int value;
        // Null means the value may be written; otherwise this is the exact message expected.
        const char* problem;
    };
    const Case cases[] = {
            {"stretch", 127, nullptr},
            {"stretch", 128, "stretch 128 is out of range 1..127"},
            {"stretch", 0, "stretch 0 is out of range 1..127"},
            {"limit-low", 7000, nullptr},
            {"limit-low", 7001, "limit-low 7001 is out of range 3000..7000"},
            {"offset", 190, nullptr},
            {"offset", 251, "offset 251 is out of range 190..250"},
            {"reverse", 2, "reverse 2 is out of range 0..1"},
            {"version", 18, "version cannot be written"},
    };
    for (const Case& c : cases) {
        // Holds just the one value under test, so parameters that are not set must not count as a
        // problem.
        ParameterValues values;
        values.Set(*FindParameter(c.name), c.value);
        const auto problem = CheckWritable(values);
        if (c.problem) {
            EXPECT_EQ(problem, c.problem);
        } else {
            EXPECT_FALSE(problem) << *problem;
        }
    }
    // The defaults hold no value for the version, because any value set for it is refused, as the
    // last case shows.
    EXPECT_FALSE(CheckWritable(FactoryDefaults()));
}

TEST(ParameterTable, ReadOnlyRowsAreNeverEncoded)
{
    auto block = StoredBlock();
    const auto stored = block;
    ParameterValues values;
    // 99 would be the digits 6 and 3 at position 32. EncodeBlock has to skip the row silently,
    // whereas CheckWritable reports it.
    values.Set(ParameterNamed("version"), 99);
    EncodeBlock(block, values);
    EXPECT_EQ(block, stored);
}

TEST(Offset, StepsWithinItsLimitsAndTypedValuesAreClamped)
{
    // A step never leaves 190..250 from inside, but it does not pull back a value that is already
    // outside: 255 stays at 255 going up and moves by one to 254 going down.
    const std::tuple<int, OffsetStep, int> steps[] = {
            {220, OffsetStep::Up, 221}, {250, OffsetStep::Up, 250},   {190, OffsetStep::Down, 190},
            {255, OffsetStep::Up, 255}, {255, OffsetStep::Down, 254}, {191, OffsetStep::Down, 190},
    };
    for (auto [current, step, stepped] : steps)
        EXPECT_EQ(SteppedOffset(current, step), stepped) << current;
    // Typed values, unlike steps, are brought to the nearest limit at once.
    EXPECT_EQ(ClampedOffset(300), 250);
    EXPECT_EQ(ClampedOffset(100), 190);
    EXPECT_EQ(ClampedOffset(230), 230);
}

}  // namespace
}  // namespace torvane::servo
