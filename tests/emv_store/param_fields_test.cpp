// The field tables of the host TLV lists: every field that both directions carry alike comes back
// out as it went in, and the only fields that differ are the ones meant to.
#include "store/param_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "nalvo/emv_tlv.h"
#include "store/store.h"
#include "support/hex.h"

namespace {
using Bytes = std::vector<u8>;
using testsupport::toHex;

// BER-TLV written here, not by the code under test.
void putTlv(Bytes& out, u32 tag, const Bytes& value) {
    if (tag > 0xFFFF) out.push_back(static_cast<u8>(tag >> 16));
    if (tag > 0xFF) out.push_back(static_cast<u8>(tag >> 8));
    out.push_back(static_cast<u8>(tag));
    if (value.size() > 0xFF) {
        out.push_back(0x82);
        out.push_back(static_cast<u8>(value.size() >> 8));
    } else if (value.size() > 0x7F) {
        out.push_back(0x81);
    }
    out.push_back(static_cast<u8>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
}

bool symmetric(const param::Field& f) { return f.in == f.out && f.in != param::Form::kNone; }

// A distinct value a field holds at its widest (a DOL: a few bytes).
Bytes valueFor(const param::Field& f, u8 seed) {
    std::size_t n = f.in == param::Form::kByte ? 1 : f.in == param::Form::kCounted ? 9 : f.width;
    Bytes v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<u8>(seed + 3 * i + 1);
    return v;
}

struct Case {
    const char* name;
    param::Table table;
    s32 (*load)(const u8*, u32);
    s32 (*exportList)(u32, u8*, u32, u32*);
};

class ParamFields : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        DeleteAppListRecFile();
        DeleteCapkRecFile();
    }
};

TEST_P(ParamFields, EverySymmetricFieldComesBackAsItWentIn) {
    const Case& c = GetParam();
    Bytes list;
    std::vector<Bytes> objects;
    for (std::size_t i = 0; i < c.table.count; ++i) {
        const param::Field& f = c.table.rows[i];
        if (!symmetric(f)) continue;
        Bytes one;
        putTlv(one, f.tag, valueFor(f, static_cast<u8>(0x10 * i)));
        objects.push_back(one);
        list.insert(list.end(), one.begin(), one.end());
    }
    ASSERT_FALSE(objects.empty());
    ASSERT_EQ(c.load(list.data(), static_cast<u32>(list.size())), 0);
    u8 out[EMV_PARAM_LIST_MAX];
    u32 len = 0;
    ASSERT_EQ(c.exportList(0, out, sizeof out, &len), 0);
    for (const Bytes& o : objects)
        EXPECT_NE(std::search(out, out + len, o.begin(), o.end()), out + len) << "missing " << toHex(o);
}

INSTANTIATE_TEST_SUITE_P(Lists, ParamFields,
                         ::testing::Values(Case{"application", param::appFields(), UpdateAidParam, sdkEmvGetAppTLVList},
                                           Case{"capk", param::capkFields(), UpdateCapkParam, sdkEmvGetCapkTLVList}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParamFieldTables, OnlyTheIntendedFieldsDifferBetweenDirections) {
    std::set<u32> asymmetric;
    for (param::Table t : {param::appFields(), param::capkFields()}) {
        for (std::size_t i = 0; i < t.count; ++i) {
            if (!symmetric(t.rows[i])) asymmetric.insert(t.rows[i].tag);
        }
    }
    // DF05: eight ASCII digits in, 3 BCD bytes out; 9F08: import only.
    EXPECT_EQ(asymmetric, (std::set<u32>{0xDF05, 0x9F08}));
}

}  // namespace
