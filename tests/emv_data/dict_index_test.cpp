// The dictionary's tag index against a plain scan of the rows, and run-time renames kept in it.
#include <gtest/gtest.h>

#include "emv_data/dict_fixture.h"

namespace emvtest {
namespace {

// Walks the rows up to the end index and returns the first one with the tag, or -1; dict::findRow
// has to give the same answer for the tag of every row. The rename test then moves one row's tag
// away and back, and the lookup must follow both changes.
int scan(u32 tag) {
    for (int i = 0; _gtDataDict[i].index != dict::kEndIndex; ++i) {
        if (_gtDataDict[i].tag == tag) return i;
    }
    return -1;
}

class DictIndex : public DictFixture {};

TEST_F(DictIndex, EveryTagFindsItsFirstRow) {
    for (std::size_t i = 0; i < dict::kRows; ++i) {
        const u32 tag = _gtDataDict[i].tag;
        EXPECT_EQ(dict::findRow(tag), scan(tag)) << std::hex << tag;
    }
    EXPECT_EQ(dict::findRow(0x9F5D), AVAIL_OFFLINE_AMT_9F5D);
    EXPECT_EQ(dict::findRow(0xDF7F), -1);
}

TEST_F(DictIndex, RenamedRowsAreFoundByTheirNewTagOnly) {
    ASSERT_TRUE(dict::renameRow(TTQ_9F66, 0xFF66));
    EXPECT_EQ(dict::findRow(0xFF66), TTQ_9F66);
    // 9F66 stands on two rows, so with the first one renamed the lookup falls through to the
    // second.
    EXPECT_EQ(dict::findRow(0x9F66), PUNATC_TRACK2_9F66);
    ASSERT_TRUE(dict::renameRow(TTQ_9F66, 0x9F66));
    EXPECT_EQ(dict::findRow(0x9F66), TTQ_9F66);
    EXPECT_EQ(dict::findRow(0xFF66), -1);
    EXPECT_FALSE(dict::renameRow(static_cast<u8>(dict::kRows), 0x9F01));
}

}  // namespace
}  // namespace emvtest
