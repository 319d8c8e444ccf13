// The board table: every platform tag reaches the SP the way the terminals are wired.
#include "board/board.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace boardtest {
namespace {

constexpr const char* kSpi1 = "/dev/spidev1.0";
constexpr const char* kSpi0 = "/dev/spidev0.0";
constexpr const char* kSpi2 = "/dev/spidev2.0";
constexpr const char* kS1 = "/dev/ttyS1";

// One expected row per tag. The mode and the two nodes are checked separately, so a tag can have
// an SPI node and still start in another mode.
struct Wiring {
    s32 tag;
    s32 mode;          // -1: sdkSysInit does not start it
    u32 rate;          // 0: bit rate left alone
    const char* node;  // nullptr: port 3 keeps its node
    const char* spiNode;
    u32 clock;
    bool bytewise;
};

// Written from the terminals' wiring, not from the table under test.
const Wiring kWiring[] = {
    {0, 0, 0, nullptr, kSpi1, 5000000, false},      {1, 0, 0, nullptr, kSpi1, 5000000, false},
    {2, 1, 460800, nullptr, kSpi1, 5000000, false}, {3, 4, 0, nullptr, kSpi1, 5000000, false},
    {4, 0, 0, nullptr, kSpi1, 5000000, false},      {5, -1, 0, nullptr, kSpi1, 5000000, false},
    {6, -1, 0, nullptr, kSpi1, 5000000, false},     {7, -1, 0, nullptr, kSpi1, 5000000, false},
    {8, -1, 0, nullptr, kSpi1, 5000000, false},     {9, 1, 460800, nullptr, kSpi1, 5000000, false},
    {10, 0, 0, nullptr, kSpi2, 5000000, true},      {11, 1, 460800, nullptr, kSpi1, 5000000, false},
    {12, 4, 0, kS1, kSpi1, 5000000, false},         {13, 1, 460800, kS1, kSpi1, 5000000, false},
    {14, 0, 0, kS1, kSpi1, 5000000, false},         {15, 1, 921600, nullptr, kSpi1, 5000000, false},
    {16, 0, 0, nullptr, kSpi1, 5000000, false},     {17, 1, 460800, kS1, kSpi1, 5000000, false},
    {18, 0, 0, nullptr, kSpi0, 5000000, false},     {19, 1, 460800, kS1, kSpi1, 5000000, false},
    {20, 0, 0, kS1, kSpi0, 5000000, false},         {21, 0, 0, kS1, kSpi0, 5000000, false},
    {22, 0, 0, kS1, kSpi2, 3000000, false},         {23, -1, 0, nullptr, kSpi1, 5000000, false},
};

// Lets the node names be compared by content instead of by pointer, and gives a null node a text
// of its own that matches only another null.
std::string text(const char* s) { return s != nullptr ? s : "(none)"; }

TEST(Board, EveryTagResolvesToItsTransportAndNodes) {
    // Ties the two tables together: a tag added to the board needs a row in kWiring too, or the
    // test stops here before comparing anything.
    ASSERT_EQ(sizeof kWiring / sizeof kWiring[0], static_cast<std::size_t>(board::kTagCount));
    for (const Wiring& w : kWiring) {
        const board::Board& b = board::forTag(w.tag);
        EXPECT_EQ(b.tag, w.tag);
        EXPECT_EQ(b.connectMode, w.mode) << "tag " << w.tag;
        EXPECT_EQ(b.uartRate, w.rate) << "tag " << w.tag;
        EXPECT_EQ(text(b.uartNode), text(w.node)) << "tag " << w.tag;
        EXPECT_EQ(text(b.spiNode), text(w.spiNode)) << "tag " << w.tag;
        EXPECT_EQ(b.spiClockHz, w.clock) << "tag " << w.tag;
        EXPECT_EQ(b.spiBytewiseSend, w.bytewise) << "tag " << w.tag;
        // Only the tags a property can name without falling back to the default.
        EXPECT_EQ(b.known, w.tag < 5 || w.tag > 8) << "tag " << w.tag;
    }
}

TEST(Board, TagsWithoutARowAreUnknownAndCannotStart) {
    // One tag below the range, the first one past the last row (23), and one far outside. forTag
    // still returns a usable reference for them, with no connect mode and no printer power
    // control.
    for (s32 tag : {-1, 24, 100}) {
        const board::Board& b = board::forTag(tag);
        EXPECT_FALSE(b.known) << tag;
        EXPECT_EQ(b.connectMode, board::kNoConnectMode) << tag;
        EXPECT_FALSE(b.printerPower.controlled) << tag;
    }
    // The default tag must itself have a row that can start, since it is what an unusable tag
    // property falls back to.
    const board::Board& fallback = board::forTag(board::kDefaultTag);
    EXPECT_TRUE(fallback.known);
    EXPECT_EQ(fallback.connectMode, 1);
}

}  // namespace
}  // namespace boardtest
