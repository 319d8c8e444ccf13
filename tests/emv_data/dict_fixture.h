// Saves and restores the dictionary, records and flags around each test, so tests never see each other's data.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/dict.h"
#include "data/dol.h"
#include "data/params.h"
#include "support/hex.h"

namespace emvtest {
using Bytes = std::vector<unsigned char>;
using testsupport::fromHex;
using testsupport::toHex;

// Keeps tests apart by copying the whole row table in SetUp and putting it back in TearDown, so a
// test may rename a tag or change a length in place. The parameter records, saved CDOL lists and
// flags start at zero, and ClearALLTLVData then empties the values. A derived fixture that
// overrides SetUp has to call this one first, or its own data is wiped.
class DictFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::memcpy(static_cast<void*>(savedDict_), _gtDataDict, sizeof savedDict_);
        std::memset(&_gtEmvTermParam, 0, sizeof _gtEmvTermParam);
        std::memset(&_gtEmvTransParam, 0, sizeof _gtEmvTransParam);
        std::memset(&_gtEmvAppListSelected, 0, sizeof _gtEmvAppListSelected);
        std::memset(gTagData_8C, 0, sizeof gTagData_8C);
        std::memset(gTagData_8D, 0, sizeof gTagData_8D);
        std::memset(gTagL3DF32, 0, sizeof gTagL3DF32);
        _gucCombineRequ = 0;
        _gucCardIsSupportSM = 0;
        ClearALLTLVData();
    }
    void TearDown() override {
        // Rows go back before the clearing, so ClearALLTLVData works on the original tags and
        // lengths, not on those a test left.
        std::memcpy(static_cast<void*>(_gtDataDict), savedDict_, sizeof savedDict_);
        std::memset(&_gtEmvTermParam, 0, sizeof _gtEmvTermParam);
        ClearALLTLVData();
    }
    // Value of a tag as hex, or "absent".
    static std::string get(unsigned tag) {
        unsigned char out[EMV_TLV_VALUE_MAX];
        int len = -1;
        // A failed lookup gets its own word, so a test can tell an unknown tag from a known one of
        // zero length.
        if (sdkEmvGetTLVData(tag, out, &len) != 0) return "no row";
        return len == 0 ? "absent" : toHex(out, static_cast<std::size_t>(len));
    }
    static int set(unsigned tag, const std::string& hex) {
        const Bytes v = fromHex(hex);
        return sdkEmvSetTLVData(tag, v.data(), static_cast<int>(v.size()));
    }
    static unsigned char parse(const std::string& hex) {
        const Bytes v = fromHex(hex);
        return AllSeparateBER_TLV(v.data(), static_cast<unsigned>(v.size()));
    }

private:
    DataDictEntry savedDict_[dict::kRows + 1];
};
}  // namespace emvtest
