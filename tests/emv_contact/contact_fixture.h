// A terminal set up for the contact flow, a virtual EMV card from a profile and its key chain behind
// the kernel's exchange slot, and the host callbacks recorded.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cmd/commands.h"
#include "contact/init.h"
#include "emv_data/dict_fixture.h"
#include "nalvo/emv_cmd.h"
#include "nalvo/emv_store.h"
#include "nalvo/emv_trans.h"
#include "nalvo/errors.h"
#include "simcards/emv_card.h"
#include "steps/oda.h"
#include "steps/select.h"
#include "store/store.h"

namespace emvtest {

struct Host {
    std::vector<std::vector<std::string>> offered;  // names per EmvCbSelApp call
    std::vector<std::string> hints;
    int choice = 0;
};
extern Host gHost;

class ContactFixture : public DictFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Terminal application: AID hex, "*" suffix for partial selection allowed.
    static void addApp(const std::string& aid);
    // The chain's CA key for a RID; mutate edits the record before it is stored.
    void addCapk(const simcards::KeyChain& chain, const std::string& rid = "A000000003",
                 const std::function<void(EmvCapkRec&)>& mutate = nullptr);
    static void addRevoked(const std::string& rid, u8 index, const std::string& serial);
    // Builds the chain and the card for the profile (a file name or the text itself) plus extra lines.
    void insert(const std::string& profile, const std::string& extra = "",
                const simcards::KeyChainSpec& spec = simcards::KeyChainSpec{},
                const std::vector<std::string>& blank = {});
    std::vector<std::string> trace() const;
    bool sent(const std::string& fragment) const;

    simcards::KeyChain chain;
    std::unique_ptr<simcards::EmvCard> card;
};

// Results of the steps up to the first failure; untouched steps stay 1.
struct Steps {
    s32 select = 1, init = 1, read = 1, oda = 1;
};
Steps runToOda();
}  // namespace emvtest
