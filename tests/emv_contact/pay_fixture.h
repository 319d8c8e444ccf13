// Whole contact transactions: the contact fixture plus a cardholder at the PIN pad, an issuer answering
// in-process, and the terminal application of a paying terminal.
#pragma once
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "emv_contact/contact_fixture.h"
#include "simcards/issuer.h"
#include "steps/decide.h"

namespace emvtest {

struct Payer {
    std::vector<std::string> pins;  // entered in turn: digits, "bypass", "nopad"
    std::size_t next = 0;
    int referral = 0;  // EmvCbReferProc's answer
    bool onException = false;
    u32 loggedAmount = 0;
    // The issuer: null leaves the host unreachable (-1).
    std::function<s32()> online;
    std::vector<int> pinKinds;
};
extern Payer gPayer;

// What a run produced, for comparing the driver with the steps.
struct Outcome {
    s32 ret = 1;
    u8 result = 0xEE;
    std::string arc, tvr, tsi, cvr, df31, commands;
    bool operator==(const Outcome&) const = default;
};
void PrintTo(const Outcome& o, std::ostream* os);

class PayFixture : public ContactFixture {
protected:
    void SetUp() override;
    // The terminal application for the card's AID; edit changes it before it is stored.
    static void addPayApp(const std::function<void(EmvAppListRec&)>& edit = nullptr);
    // 12-digit amount text.
    static void amount(const char* authorised, const char* other = "000000000000");
    Outcome collect(s32 ret, u8 result) const;
    // VERIFY and GENERATE AC commands as "VERIFY 80", "GAC 40" (P1), in order.
    std::string commands() const;
};

// The kernel's authorisation request as the simulator's issuer takes it, its answer handed back with
// sdkEmvSeparateOnlineResp; returns that result (the host's online step). answer receives the issuer's view.
s32 askIssuer(const simcards::issuer::Host& host, simcards::issuer::Answer* answer = nullptr);

// The same transaction through the step API, as a native host would run it.
s32 runSteps(u8* result);
}  // namespace emvtest
