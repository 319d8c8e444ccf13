// A scripted card behind the kernel's exchange slot, and clean kernel state around each test.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cmd/apdu.h"
#include "cmd/commands.h"
#include "emv_data/dict_fixture.h"
#include "nalvo/emv_cmd.h"
#include "simcards/card.h"

namespace emvtest {

class CmdFixture : public DictFixture {
protected:
    void SetUp() override {
        DictFixture::SetUp();
        EmvCallback cb{};
        cb.EmvCbExchangeApdu = simcards::plug(simcards::Plug::kContact, &card);
        cb.EmvCbGetRand = GetRand;
        sdkEmvSetCallBackFunc(&cb);
        _gucIsReadTransLog = 0;
        std::memset(_gtDataDict[TVR_95].pContent, 0, 5);
        std::memset(_gtDataDict[TSI_9B].pContent, 0, 2);
    }
    void TearDown() override {
        simcards::plug(simcards::Plug::kContact, nullptr);
        EmvCallback none{};
        sdkEmvSetCallBackFunc(&none);
        DictFixture::TearDown();
    }
    // The APDUs the card was sent, as hex.
    std::vector<std::string> trace() const {
        std::vector<std::string> out;
        for (const auto& a : card.received) out.push_back(toHex(a));
        return out;
    }
    static std::string sw(const u8* s) { return toHex(s, 2); }

    simcards::ScriptedCard card;
};
}  // namespace emvtest
