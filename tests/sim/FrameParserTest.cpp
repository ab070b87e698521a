/*
 * Feeds byte streams to the simulator's frame parser and checks where it cuts them into frames.
 * Feed pushes bytes one at a time and gathers finished frames and dropped bytes in a Split. The
 * parser keeps its partial frame between calls, so a test can stop in mid-frame, look at InFrame
 * and then call Reset. FrameLength is checked on its own as well.
 */
#include "sim/FrameParser.h"

#include <gtest/gtest.h>

namespace torvane::sim {
namespace {

struct Split {
    std::vector<Bytes> frames;
    Bytes dropped;
};

Split Feed(FrameParser& parser, const Bytes& stream)
{
    Split split;
    for (std::uint8_t byte : stream) {
        FeedResult fed = parser.Feed(byte);
        split.dropped.insert(split.dropped.end(), fed.dropped.begin(), fed.dropped.end());
        if (fed.frame)
            split.frames.push_back(*fed.frame);
    }
    return split;
}

// Two header bytes and 58 data bytes. 0x0F has its top bit clear, so no data byte can pass for a
// new command.
Bytes BlockWrite(std::uint8_t command)
{
    Bytes frame{command, 0x00};
    frame.resize(60, 0x0F);
    return frame;
}

TEST(FrameParser, EveryCommandEndsAtItsLength)
{
    const std::vector<Bytes> frames{{0x80, 0x3A, 0x4C},
                                    {0x85, 0x00, 0x00},
                                    {0xA5, 0x00},
                                    {0xA5, 0x01},
                                    {0xA5, 0x02},
                                    {0xC5, 0x01, 0x7F},
                                    {0xC5, 0x02, 0x00},
                                    {0xC5, 0x09, 0x01},
                                    {0xE0, 0x00, 0x00, 0x00},
                                    {0xFF, 0x01, 0x01, 0x01},
                                    BlockWrite(0xDF)};
    Bytes stream;
    for (const auto& frame : frames)
        stream.insert(stream.end(), frame.begin(), frame.end());
    // One parser takes the frames back to back, so a wrong length for one would also spoil the
    // next.
    FrameParser parser;
    const Split split = Feed(parser, stream);
    EXPECT_EQ(split.frames, frames);
    EXPECT_TRUE(split.dropped.empty());
    EXPECT_FALSE(parser.InFrame());
}

TEST(FrameParser, StrayAndUnfinishedBytesAreDroppedAndParsingResyncs)
{
    FrameParser parser;
    // Stray data bytes, then a position frame cut short by a new command byte.
    const Split split = Feed(parser, {0x00, 0x7F, 0x81, 0x3A, 0xA1, 0x01});
    // 0xA1 arrives where the 0x81 frame still needs a data byte. It ends that frame, whose two
    // bytes join the strays, and starts its own.
    EXPECT_EQ(split.dropped, (Bytes{0x00, 0x7F, 0x81, 0x3A}));
    ASSERT_EQ(split.frames.size(), 1u);
    EXPECT_EQ(split.frames[0], (Bytes{0xA1, 0x01}));
}

TEST(FrameParser, ResetGivesUpThePartialFrame)
{
    FrameParser parser;
    // 0xFF is an ID command byte, so a 3-byte position frame to "no ID" stays unfinished.
    EXPECT_TRUE(Feed(parser, {0xFF, 0x3A, 0x4C}).frames.empty());
    EXPECT_TRUE(parser.InFrame());
    EXPECT_EQ(parser.Reset(), (Bytes{0xFF, 0x3A, 0x4C}));
    EXPECT_FALSE(parser.InFrame());
    EXPECT_EQ(Feed(parser, {0xE0, 0x00, 0x00, 0x00}).frames.size(), 1u);
}

TEST(FrameParser, LengthNeedsTheSubCommandOnlyForParameterWrites)
{
    EXPECT_EQ(FrameLength({0xC1}), std::nullopt);
    // The second byte decides: 0x00 means a block of 60 bytes, another sub-command a single value
    // in 3.
    EXPECT_EQ(FrameLength({0xC1, 0x00}), 60u);
    EXPECT_EQ(FrameLength({0xC1, 0x01}), 3u);
    EXPECT_EQ(FrameLength({0xA1}), 2u);
    EXPECT_EQ(FrameLength({}), std::nullopt);
}

}  // namespace
}  // namespace torvane::sim
