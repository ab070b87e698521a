// Digit rules, decoding, encoding and the write guard of the parameter block.
#include "protocol/ParameterBlock.h"

#include <gtest/gtest.h>

namespace torvane::protocol {
namespace {

// A block as a servo might store it: every digit distinct from what the
// tests write, check words inside the accepted range.
ParameterBlock StoredBlock()
{
    // Seven and sixteen share no factor, so the digits run 3, 10, 1, 8 and on through all sixteen
    // values before they repeat. A digit that lands in a wrong position is then likely to differ
    // from its neighbours.
    std::string bytes(ParameterBlock::kSize, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>((i * 7 + 3) % 16);
    }
    auto block = *ParameterBlock::FromBytes(bytes);
    // Set after the pattern, whose own digits could leave a check word out of range. 38000 is
    // 0x9470, stored as the digits 9, 4, 7, 0.
    for (std::size_t at : block_position::kCheckWords) {
        block.SetFourDigitValue(at, 38000);
    }
    return block;
}

// The window's factory defaults.
BlockValues FactoryDefaults()
{
    // The offset, the version and the three flags keep whatever BlockValues starts them with.
    BlockValues v;
    v.stretch = 60;
    v.speed = 127;
    v.punch = 1;
    v.deadBand = 2;
    v.damping = 128;
    v.protection = 250;
    v.upperLimit = 11500;
    v.lowerLimit = 3500;
    v.temperature = 128;
    v.current = 128;
    return v;
}

std::vector<int> Digits(const ParameterBlock& block, std::size_t from, std::size_t count)
{
    // Digits are held as int so that they compare with plain number lists and a mismatch prints as
    // numbers.
    std::vector<int> digits;
    for (std::size_t i = from; i < from + count; ++i) {
        digits.push_back(block[i]);
    }
    return digits;
}

// The length must match exactly, and a byte such as 0xF3 that is no digit still survives the round
// trip, so FromBytes checks the size and not the contents.
TEST(ParameterBlock, HoldsExactly58Bytes)
{
    EXPECT_FALSE(ParameterBlock::FromBytes(std::string(57, '\0')));
    EXPECT_FALSE(ParameterBlock::FromBytes(std::string(59, '\0')));
    std::string bytes(58, '\0');
    bytes[57] = '\xF3';
    EXPECT_EQ(ParameterBlock::FromBytes(bytes)->ToBytes(), bytes);
}

// Nothing is masked to four bits. The pair 1, 32 gives 16 + 32 = 48, and the four positions give
// 4096 + 8192 + 160 + 11 = 12459.
TEST(ParameterBlock, DigitsCountWithTheirWholeByte)
{
    std::string bytes(58, '\0');
    bytes[0] = '\x01';
    bytes[1] = '\x20';  // not a digit: enters with 32
    bytes[2] = '\x0A';
    bytes[3] = '\x0B';
    const auto block = *ParameterBlock::FromBytes(bytes);
    EXPECT_EQ(block.TwoDigitValue(0), 16 + 32);
    EXPECT_EQ(block.FourDigitValue(0), 4096 + 256 * 32 + 16 * 10 + 11);
}

// Both limits are inclusive. Each round spoils one check word and leaves the others at 38000, so a
// single bad word must be enough to block the write.
TEST(ParameterBlock, CheckWordsMustLieIn30000To45000)
{
    struct Case { int word; bool writable; };
    for (const Case c : {Case{30000, true}, Case{45000, true}, Case{29999, false}, Case{45001, false}}) {
        for (std::size_t at : block_position::kCheckWords) {
            auto block = StoredBlock();
            block.SetFourDigitValue(at, c.word);
            EXPECT_EQ(IsBlockWritable(block), c.writable) << c.word << " at " << at;
        }
    }
    auto block = StoredBlock();
    block.SetFourDigitValue(38, 30000);
    // The highest digit comes first: 30000 is 0x7530 and 45000 is 0xAFC8.
    EXPECT_EQ(Digits(block, 38, 4), (std::vector<int>{7, 5, 3, 0}));
    block.SetFourDigitValue(38, 45000);
    EXPECT_EQ(Digits(block, 38, 4), (std::vector<int>{10, 15, 12, 8}));
    EXPECT_TRUE(IsBlockWritable(StoredBlock()));
}

// Decoding reports what is stored, even out of range; limiting is the separate step
// ClampToControls. Stretch is halved with the remainder dropped, so a stored 121 gives 60 and is
// written back as 120, digits 7 and 8.
TEST(ParameterBlock, DecodeYieldsStoredValuesAndTheControlsClampThem)
{
    auto block = StoredBlock();
    block.SetTwoDigitValue(36, 121);  // stretch stored doubled
    block.SetTwoDigitValue(6, 15);    // punch above its range
    block.SetTwoDigitValue(12, 5);    // protection below its range
    block.SetTwoDigitValue(14, 0x81);
    block.SetTwoDigitValue(54, 0xDC);
    block.SetTwoDigitValue(32, 0x12);
    block.SetFourDigitValue(16, 12001);
    const BlockValues raw = DecodeBlock(block);
    EXPECT_EQ(raw.stretch, 60);
    EXPECT_EQ(raw.punch, 15);
    EXPECT_EQ(raw.protection, 5);
    EXPECT_TRUE(raw.reverse);
    EXPECT_FALSE(raw.rotationMode);
    EXPECT_TRUE(raw.slave);
    EXPECT_EQ(raw.offset, 220);
    EXPECT_EQ(raw.version, 18);
    EXPECT_EQ(raw.upperLimit, 12001);

    const BlockValues shown = ClampToControls(raw);
    EXPECT_EQ(shown.punch, 10);
    EXPECT_EQ(shown.protection, 10);
    EXPECT_EQ(shown.upperLimit, 12000);
    EXPECT_EQ(shown.offset, 220);  // the offset has no limit
    EXPECT_EQ(shown.version, 18);
    EXPECT_EQ(shown.stretch, 60);

    EncodeBlock(block, shown);
    EXPECT_EQ(Digits(block, 36, 2), (std::vector<int>{7, 8}));
    EXPECT_EQ(Digits(block, 6, 2), (std::vector<int>{0, 10}));
    EXPECT_EQ(Digits(block, 12, 2), (std::vector<int>{0, 10}));
}

// Position 14 packs flags into one two-digit value: reverse is 0x01, rotationMode 0x10 and slave
// 0x80. From 0xFF, clearing the last two gives 0x6F; from 0x00, setting them gives 0x90. The other
// bits must come through as they were.
TEST(ParameterBlock, EncodeKeepsTheFlagsItDoesNotOwn)
{
    auto block = StoredBlock();
    block.SetTwoDigitValue(14, 0xFF);
    BlockValues values = ClampToControls(DecodeBlock(block));
    values.reverse = true;
    values.rotationMode = false;
    values.slave = false;
    EncodeBlock(block, values);
    EXPECT_EQ(Digits(block, 14, 2), (std::vector<int>{6, 15}));

    block.SetTwoDigitValue(14, 0x00);
    values.rotationMode = true;
    values.slave = true;
    values.reverse = false;
    EncodeBlock(block, values);
    EXPECT_EQ(Digits(block, 14, 2), (std::vector<int>{9, 0}));
}

TEST(ParameterBlock, FactoryDefaultsEncodeToTheirDigits)
{
    auto block = StoredBlock();
    block.SetTwoDigitValue(14, 0xFF);
    const auto before = block;
    EncodeBlock(block, FactoryDefaults());
    const std::pair<std::size_t, std::vector<int>> expected[] = {
        {6, {0, 1}},   {8, {0, 2}},          {10, {8, 0}},          {12, {15, 10}}, {14, {6, 14}},
        {16, {2, 12, 14, 12}}, {20, {0, 13, 10, 12}}, {28, {8, 0}}, {30, {8, 0}},   {34, {7, 15}},
        {36, {7, 8}},
    };
    // Marks the positions the list accounts for. The rest must equal the earlier block, which
    // covers the offset at 54 and 55: EncodeBlock leaves it to SetOffset.
    std::vector<bool> owned(ParameterBlock::kSize, false);
    for (const auto& [at, digits] : expected) {
        EXPECT_EQ(Digits(block, at, digits.size()), digits) << "at " << at;
        for (std::size_t i = 0; i < digits.size(); ++i) {
            owned[at + i] = true;
        }
    }
    for (std::size_t i = 0; i < ParameterBlock::kSize; ++i) {
        if (!owned[i]) {
            EXPECT_EQ(block[i], before[i]) << "position " << i;
        }
    }
}

TEST(ParameterBlock, EncodeAfterDecodeGivesTheSameBlock)
{
    auto block = StoredBlock();
    // Stored stretch must be even to come back unchanged; make every ranged value fit.
    EncodeBlock(block, ClampToControls(DecodeBlock(block)));
    // The first pass brings the values into range. The second leaves out the clamp, so it shows
    // that encoding exactly undoes decoding.
    const auto settled = block;
    EncodeBlock(block, DecodeBlock(block));
    EXPECT_EQ(block, settled);
}

// 250 is 0xFA, digits 15 and 10 at 54; rate code 10 becomes 0 and 10 at 26.
TEST(ParameterBlock, OffsetAndRateCodeWritesTouchOnlyTheirPositions)
{
    const auto stored = StoredBlock();
    auto block = stored;
    SetOffset(block, 250);
    EXPECT_EQ(Digits(block, 54, 2), (std::vector<int>{15, 10}));
    SetRateCode(block, 10);
    EXPECT_EQ(Digits(block, 26, 2), (std::vector<int>{0, 10}));
    for (std::size_t i = 0; i < ParameterBlock::kSize; ++i) {
        if (i != 54 && i != 55 && i != 26 && i != 27) {
            EXPECT_EQ(block[i], stored[i]) << "position " << i;
        }
    }
    EXPECT_EQ(DecodeBlock(block).offset, 250);
}

}  // namespace
}  // namespace torvane::protocol
