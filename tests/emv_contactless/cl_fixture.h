// A contactless terminal (TTQ, reader limits, kernel type 1) over the contact test terminal, with the
// re-presentation callback under the test's control.
#pragma once
#include <functional>
#include <string>

#include "emv_contact/contact_fixture.h"
#include "nalvo/emv_contactless.h"

namespace emvtest {

// Limits in minor units; 0 leaves a limit unset.
struct ClLimits {
    unsigned long long txn = 100000, floor = 50000, cvm = 30000;
};

struct ClOutcome {
    s32 ret = 1;
    u8 result = 0xFF, cvm = 0xFF;
    std::string balance;
};

class ClFixture : public ContactFixture {
public:
    static void addClApp(const std::string& aid, const ClLimits& limits = {},
                         const std::function<void(EmvAppListRec&)>& mutate = nullptr);
    static void setAmount(unsigned long long minor);
    static ClOutcome tap();
    // Called on each re-presentation; its result is EmvCbReSwipeCard's.
    static std::function<s32()> reswipe;
    static int reswipes;

protected:
    void SetUp() override;
    void TearDown() override;
};

std::string bcd6(unsigned long long v);
}  // namespace emvtest
