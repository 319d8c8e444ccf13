// Whole contact transactions through EmvTrans against the virtual card, one row per profile, terminal
// and issuer answer: result, 8A, TVR, TSI, 9F34, DF31 and the VERIFY / GENERATE AC commands; each row
// run again through the step API must come out the same.
#include <gtest/gtest.h>

#include "emv_contact/pay_fixture.h"

namespace emvtest {
namespace {

// A row feeds both runs of the test: prepare turns the inputs into a card, a terminal, a
// cardholder and a host, and want holds what collect must give afterwards. The members after want
// have defaults, so a row may stop there. One that checks balance must also spell out other and
// profile, because the braces fill the members in order.
struct PayCase {
    const char* name;
    // Given to insert together with the profile name. Rows build it by pasting string literals, so
    // each further line has to bring its own \n.
    const char* extra;            // profile lines
    void (*app)(EmvAppListRec&);  // terminal application
    // Runs after the application and the amounts are in place, so it has the last word on the
    // parameters. There is one such hook per row, so a row that needs an exception file hit or a
    // logged amount sets gPayer in here as well.
    void (*term)(EmvTermParam&, EmvTransParam&);
    // Twelve digits in minor units. The two rows around the CVM limit X use 00 00 03 E8, which is
    // 1000: with 000000000999 the PIN rule 01 06 applies, and with 000000001000 it is skipped and
    // signature 1E 03 is taken.
    const char* amount;             // 9F02
    std::vector<std::string> pins;  // cardholder entries
    // A leading '@' changes the meaning: the rest is then a specification for issuerFor, the
    // simulated host works out its own answer, and response is not used. Without it, code and
    // response go to sdkEmvSeparateOnlineResp as they stand.
    const char* code;               // issuer's 8A text; null: host unreachable
    const char* response;           // issuer TLV hex
    // Filled in the order ret, result, arc, tvr, tsi, cvr, df31, commands. The strings are
    // compared character by character, so a new row needs the same capitals and spacing as the
    // others.
    Outcome want;
    // The cashback row sets 800.00 in 9F02 and 300.00 here, against a floor limit of 00 01 D4 C0,
    // which is 120000 or 1200.00. Counted once the total is 1100.00 and stays below it; counting
    // the 300.00 twice would give 1400.00 and set the floor limit bit in the TVR.
    const char* other = "000000000000";  // 9F03
    const char* profile = "pay_dda";
    // Compared after the EmvTrans run only; the run through the steps does not look at it.
    const char* balance = nullptr;  // what sdkEmvGetBalance gives afterwards ("absent": -27); null: not checked
};

// The row using this receives a PUT DATA of 9F79 with 00 00 00 02 00 00 and expects that value as
// the balance. The goods row receives the same script without this change of type and expects
// "absent".
void purchase(EmvTermParam&, EmvTransParam& x) { x.ucTransType = 0x60; }
// In the row using this, the PUT DATA carries ten bytes (0A): six of balance and four of MAC. Only
// the six are expected back.
void purchaseType63(EmvTermParam&, EmvTransParam& x) { x.ucTransType = 0x63; }

// Risk data record of the card with the given CVM list, IACs (default, denial, online) and velocity limits.
#define RISK(cvm, dflt, deny, onl) \
    "record 3 1 8E( " cvm " ) 9F0D( " dflt " ) 9F0E( " deny " ) 9F0F( " onl " ) 9F14( 03 ) 9F23( 06 ) 9F08( 00 8C )"
// Used in two roles: as an IAC it selects no TVR bit, and as an expected TVR it says that no check
// left a mark.
#define Z5 "00 00 00 00 00"
// The first eight bytes are the amounts X and Y, zero because no rule here compares with them. The
// two-byte rules follow in the order they are tried: 41 03 offline PIN, 1E 03 signature, 1F 03 no
// CVM. The 40 bit in 41 lets a failed PIN go on to the next rule, which is why the blocked and
// bypassed rows end with 1E 03 00 in 9F34.
#define CVM_PIN_SIG "00 00 00 00 00 00 00 00 41 03 1E 03 1F 03"

// Moves the application to an AID under A000000333, the second identifier prepare loads a key for.
// The limit is six BCD bytes, so 00 00 00 10 00 00 reads as 100000 minor units.
void ecApp(EmvAppListRec& a) {
    std::memcpy(a.ucAID, "\xA0\x00\x00\x03\x33\x01\x01\x06", 8);
    a.ucAIDLen = 8;
    std::memcpy(a.ucEcTTLVal, "\x00\x00\x00\x10\x00\x00", 6);  // 1000.00
}
// Used together with ecApp. Purse rows that need a further terminal change set this indicator
// again in their own lambda, since a row has room for one hook.
void ecTerminal(EmvTermParam&, EmvTransParam& x) { x.ucEcTerminalSupportIndicator = 1; }

// The text must give at least five bytes, because memcpy takes five whatever its length. The
// temporary from fromHex lives until the end of the statement, so its data is still there for the
// copy. With 00 00 00 80 00, the floor limit bit sends a transaction online: 2000.00 gives GAC 80
// first, while the 42,949,673.00 row sets the same TVR bit without this TAC and gets GAC 40.
void tacOnline(EmvAppListRec& a, const char* hex) { std::memcpy(a.ucTACOnline, fromHex(hex).data(), 5); }
// A bit set both here and in the TVR declines at the first GENERATE AC. The expired card has TVR
// 00 40 00 00 00, and with the same value here it ends with GAC 00 and Z1, without a host being
// asked.
void tacDenial(EmvAppListRec& a, const char* hex) { std::memcpy(a.ucTACDenial, fromHex(hex).data(), 5); }

// The 8A values are ASCII text in hex: 59 31 is Y1, 5A 31 is Z1 and 30 30 is 00. The rows with an
// unreachable host write out 59 33 (Y3) and 5A 33 (Z3) themselves.
const char* const kY1 = "59 31";
const char* const kZ1 = "5A 31";
const char* const k00 = "30 30";

// "approve", "decline", "referral", then "/2" for ARPC method 2 and "+unblock", "+balance" for a 72 script.
simcards::issuer::Host issuerFor(const std::string& spec) {
    namespace iss = simcards::issuer;
    iss::Host h;
    h.imk = simcards::hex(iss::kTestImk);
    // With position 0, rfind can match only at the start, so these are prefix tests. Text that
    // starts with neither word counts as an approval, a misspelt one included, so "approve/2" and
    // "approve+unblock" need no branch of their own.
    h.decision = spec.rfind("decline", 0) == 0    ? iss::Decision::Decline
                 : spec.rfind("referral", 0) == 0 ? iss::Decision::Referral
                                                  : iss::Decision::Approve;
    // The suffixes are looked for anywhere in the text, so they can be combined in either order
    // after the decision.
    if (spec.find("/2") != std::string::npos) h.arpcMethod = 2;
    // The identifier 00000011 is what ties this script to its result: the unblock row expects 20
    // 00 00 00 11 in DF31, one result byte followed by the four identifier bytes.
    if (spec.find("+unblock") != std::string::npos) h.scripts.push_back({0x72, 0x00000011, {iss::pinUnblock()}});
    if (spec.find("+balance") != std::string::npos)
        h.scripts.push_back({0x72, 0x00000012, {iss::putEcBalance("000000050000")}});
    return h;
}

// Starts with \n because it is pasted straight after RISK and must form a profile line of its own.
// The card's key has to agree with the issuer's for the ARQC to verify: the row that gives the
// card another key is answered 30 35 although its specification says approve.
#define IMK "\nimk 0123456789ABCDEFFEDCBA9876543210 ${PAN} 01"

// Each row becomes a test with its own fixture object. What can leak from the first run into the
// second is therefore the global state, which prepare and the test body set again between them.
class Pay : public PayFixture, public ::testing::WithParamInterface<PayCase> {
protected:
    // Called twice per row and must give the same starting point both times. It sets up the card,
    // keys, application, amounts and cardholder, but it does not remove stored records or restore
    // the terminal parameters; the caller does that before the second call.
    void prepare(const PayCase& c) {
        insert(c.profile, c.extra);
        addCapk(chain, "A000000003");
        // Both keys are loaded for every row, so a row can switch to ecApp without any set-up of
        // its own.
        addCapk(chain, "A000000333");
        addPayApp(c.app);
        amount(c.amount, c.other);
        if (c.term) c.term(_gtEmvTermParam, _gtEmvTransParam);
        gPayer.pins = c.pins;
        // Without this the second run would go on behind the entries the first one used up, and a
        // row with one PIN would find none left.
        gPayer.next = 0;
        const char* code = c.code;
        const char* resp = c.response;
        // For a null code neither branch assigns gPayer.online, so it keeps the value it had
        // before prepare.
        if (code != nullptr && code[0] == '@') {
            // The specification is copied into the lambda, and issuerFor builds a new host on
            // every call, so no issuer state passes from the first run to the second.
            gPayer.online = [spec = std::string(code + 1)] { return askIssuer(issuerFor(spec)); };
        } else if (code != nullptr) {
            // Capturing the bare pointers is enough, because they point to string literals or into
            // kScriptsPast255, which last as long as the program. An "" response becomes a length
            // of zero.
            gPayer.online = [code, resp] {
                const Bytes r = fromHex(resp);
                return sdkEmvSeparateOnlineResp(code, r.data(), static_cast<u32>(r.size()));
            };
        }
        // 64 is 0x40, the approval result that the referral rows expect with 8A 30 31. It is set
        // for all rows, so a referral always ends in approval in this table.
        gPayer.referral = 64;
    }
};

// The first group of checks holds EmvTrans to the table, the last one holds the steps to EmvTrans.
// A wrong table value thus shows in the first group alone, and a difference between the two ways
// of running shows in the last.
TEST_P(Pay, OutcomeTvrTsiCvmScripts) {
    const PayCase& c = GetParam();
    // Copied before prepare, because c.term receives these globals by reference and changes them.
    // The second run must start from the values SetUp left.
    const EmvTermParam term = _gtEmvTermParam;
    const EmvTransParam txn = _gtEmvTransParam;
    prepare(c);
    // 0xEE is no result that a row expects, so an output that EmvTrans never wrote fails the check
    // instead of passing as a decline, which is 0x00.
    u8 ec = 0xEE, balance[6] = {}, result = 0xEE;
    const s32 r = EmvTrans(&ec, balance, &result);
    const Outcome got = collect(r, result);
    // The fields are checked one at a time, so that a failure names the one that differs.
    EXPECT_EQ(got.ret, c.want.ret);
    EXPECT_EQ(got.result, c.want.result);
    EXPECT_EQ(got.arc, c.want.arc);
    EXPECT_EQ(got.tvr, c.want.tvr);
    EXPECT_EQ(got.tsi, c.want.tsi);
    EXPECT_EQ(got.cvr, c.want.cvr);
    EXPECT_EQ(got.df31, c.want.df31);
    EXPECT_EQ(got.commands, c.want.commands);
    if (c.balance != nullptr) {
        u8 b[6] = {};
        // Asked here so that the answer belongs to the EmvTrans run, before the second card goes
        // in. A return of EMV_NO_BALANCE becomes the word "absent", so one column can hold either
        // outcome.
        const s32 br = sdkEmvGetBalance(b);
        EXPECT_EQ(br == EMV_NO_BALANCE ? std::string("absent") : toHex(b, 6), c.balance);
    }

    // The same transaction through the steps, on a fresh card.
    _gtEmvTermParam = term;
    // Undoes what the hook changed, such as the transaction type or the forced online flag, before
    // prepare applies it again.
    _gtEmvTransParam = txn;
    // prepare stores the application and the keys once more, so the records of the first run have
    // to go first.
    DeleteAppListRecFile();
    DeleteCapkRecFile();
    prepare(c);
    u8 stepResult = 0xEE;
    const s32 s = runSteps(&stepResult);
    // Compared with the measured outcome and not with want, so the two paths are held together
    // even while a row's expected values are being changed.
    EXPECT_EQ(collect(s, stepResult), got) << "step API and EmvTrans differ";
}

// A 71 template of one PUT DATA command with n data bytes, as hex.
std::string script71(int id, std::size_t n) {
    // cmd is the five header bytes plus the data; inner adds seven bytes for 9F18 with its value,
    // the tag 86 and one or two length bytes. For n = 84 cmd is 89 and inner 98, which makes a
    // template of 100 bytes. For n = 184 cmd is 189, inner 199, and both lengths need the 81 form,
    // which makes 202. Together they pass 255, while 100 and the 20 bytes for n = 4 fit.
    const std::size_t cmd = 5 + n, inner = 7 + (cmd < 0x80 ? 2 : 3) + cmd;
    // Writes one byte below 0x80 and otherwise 81 with one byte, so it is right up to 255. In the
    // long form inner is 15 + n, which limits n to 240.
    auto len = [](std::size_t v) {
        char b[8];
        std::snprintf(b, sizeof b, v < 0x80 ? "%02zX " : "81 %02zX ", v);
        return std::string(b);
    };
    // Eight digits without spaces between them, so id 1 becomes 00000001; the buffer also holds
    // the space that follows.
    char id4[16];
    std::snprintf(id4, sizeof id4, "%08X ", id);
    char lc[4];
    std::snprintf(lc, sizeof lc, "%02zX", n);
    // Two '0' digits stand for each data byte. The space at the end lets several templates be
    // joined with + and still read as separate bytes.
    return "71 " + len(inner) + "9F 18 04 " + id4 + "86 " + len(cmd) + "84 DA 00 00 " + lc + std::string(2 * n, '0') +
           " ";
}
// 100 bytes, 202 bytes (no room left), 17 bytes.
const std::string kScriptsPast255 = script71(1, 84) + script71(2, 184) + script71(3, 4);

// Has to stay below kScriptsPast255: both are initialised at start-up in the order written, and
// one row takes that string's c_str(). In the pay_dda rows, 10.00 alone stays under the floor
// limit and 2000.00 sets TVR bit 00 00 00 80 00. A TAC or IAC with the same bit then decides:
// online gives GAC 80 and a second GENERATE AC, denial gives GAC 00. In the logged amount row
// 99001 + 1000 is 100001, so 1000.01 sets the bit although the purchase is 10.00.
const PayCase kCases[] = {
    {"offline_pin_then_tc",
     RISK(CVM_PIN_SIG, Z5, Z5, Z5),
     nullptr,
     nullptr,
     "000000001000",
     {"1234"},
     nullptr,
     "",
     {0, 0x40, kY1, Z5, "E8 00", "41 03 02", "", "VERIFY 80, GAC 40"}},
    {"wrong_pin_then_right_pin",
     RISK(CVM_PIN_SIG, Z5, Z5, Z5),
     nullptr,
     nullptr,
     "000000001000",
     {"1111", "1234"},
     nullptr,
     "",
     {0, 0x40, kY1, Z5, "E8 00", "41 03 02", "", "VERIFY 80, VERIFY 80, GAC 40"}},
    {"pin_blocked_after_three_wrong_then_signature",
     RISK(CVM_PIN_SIG, Z5, Z5, Z5),
     nullptr,
     nullptr,
     "000000001000",
     {"1111", "1111", "1111"},
     nullptr,
     "",
     {0, 0x40, kY1, "00 00 20 00 00", "E8 00", "1E 03 00", "", "VERIFY 80, VERIFY 80, VERIFY 80, GAC 40"}},
    {"pin_try_counter_zero_skips_to_signature",
     RISK(CVM_PIN_SIG, Z5, Z5, Z5) "\ndata 9F17 9F17( 00 )",
     nullptr,
     nullptr,
     "000000001000",
     {"1234"},
     nullptr,
     "",
     {0, 0x40, kY1, "00 00 20 00 00", "E8 00", "1E 03 00", "", "GAC 40"}},
    {"pin_bypass_then_signature",
     RISK(CVM_PIN_SIG, Z5, Z5, Z5),
     nullptr,
     nullptr,
     "000000001000",
     {"bypass"},
     nullptr,
     "",
     {0, 0x40, kY1, "00 00 08 00 00", "E8 00", "1E 03 00", "", "GAC 40"}},
    {"no_cvm_list_rule_signature_unsupported_no_cvm_required",
     RISK("00 00 00 00 00 00 00 00 1E 03 1F 03", Z5, Z5, Z5),
     nullptr,
     [](EmvTermParam& t, EmvTransParam&) { t.ucTermCapa[1] = 0xC8; },
     "000000001000",
     {},
     nullptr,
     "",
     {0, 0x40, kY1, Z5, "E8 00", "1F 03 02", "", "GAC 40"}},
    {"cvm_list_of_amounts_only_sets_icc_data_missing",
     RISK("00 00 00 00 00 00 00 00", Z5, Z5, Z5),
     nullptr,
     nullptr,
     "000000001000",
     {},
     nullptr,
     "",
     {0, 0x40, kY1, "20 00 00 00 00", "A8 00", "3F 00 00", "", "GAC 40"}},
    {"online_pin_with_pin_pad_down_goes_on_to_signature",
     RISK("00 00 00 00 00 00 00 00 42 03 1E 03", Z5, Z5, Z5),
     nullptr,
     nullptr,
     "000000001000",
     {"nopad"},
     nullptr,
     "",
     {0, 0x40, kY1, "00 00 10 00 00", "E8 00", "1E 03 00", "", "GAC 40"}},
    {"amount_over_floor_goes_online_and_issuer_approves",
     RISK(CVM_PIN_SIG, Z5, Z5, Z5),
     [](EmvAppListRec& a) { tacOnline(a, "00 00 00 80 00"); },
     nullptr,
     "000000200000",
     {"1234"},
     "00",
     "",
     {0, 0x40, k00, "00 00 00 80 00", "E8 00", "41 03 02", "", "VERIFY 80, GAC 80, GAC 40"}},
    {"issuer_declines",
     RISK(CVM_PIN_SIG, Z5, Z5, Z5),
     [](EmvAppListRec& a) { tacOnline(a, "00 00 00 80 00"); },
     nullptr,
     "000000200000",
     {"1234"},
     "05",
     "",
     {0, 0x00, "30 35", "00 00 00 80 00", "E8 00", "41 03 02", "", "VERIFY 80, GAC 80, GAC 00"}},
    {"issuer_referral_approved_by_the_host",
     RISK(CVM_PIN_SIG, Z5, Z5, Z5),
     [](EmvAppListRec& a) { tacOnline(a, "00 00 00 80 00"); },
     nullptr,
     "000000200000",
     {"1234"},
     "01",
     "",
     {0, 0x40, "30 31", "00 00 00 80 00", "E8 00", "41 03 02", "", "VERIFY 80, GAC 80, GAC 40"}},
    {"host_unreachable_defaults_approve_y3",
     RISK(CVM_PIN_SIG, Z5, Z5, Z5),
     [](EmvAppListRec& a) { tacOnline(a, "00 00 00 80 00"); },
     nullptr,
     "000000200000",
     {"1234"},
     nullptr,
     "",
     {0, 0x40, "59 33", "00 00 00 80 00", "E8 00", "41 03 02", "", "VERIFY 80, GAC 80, GAC 40"}},
    {"host_unreachable_iac_default_declines_z3",
     RISK(CVM_PIN_SIG, "00 00 00 80 00", Z5, Z5),
     [](EmvAppListRec& a) { tacOnline(a, "00 00 00 80 00"); },
     nullptr,
     "000000200000",
     {"1234"},
     nullptr,
     "",
     {0, 0x00, "5A 33", "00 00 00 80 00", "E8 00", "41 03 02", "", "VERIFY 80, GAC 80, GAC 00"}},
    {"iac_denial_declines_offline",
     RISK(CVM_PIN_SIG, Z5, "00 00 00 80 00", Z5),
     nullptr,
     nullptr,
     "000000200000",
     {"1234"},
     nullptr,
     "",
     {0, 0x00, kZ1, "00 00 00 80 00", "E8 00", "41 03 02", "", "VERIFY 80, GAC 00"}},
    {"expired_application_declined_by_tac_denial",
     "record 1 1 5A( ${PAN} ) 5F24( 24 12 31 ) 5F25( 20 01 01 ) 57( ${PAN} D4 91 22 01 ) 5F34( 01 ) 9F07( FF 00 ) "
     "5F28( 01 56 ) 9F42( 01 56 ) 8C( 9F 02 06 9F 03 06 9F 1A 02 95 05 5F 2A 02 9A 03 9C 01 9F 37 04 ) 8D( 8A 02 9F 37 "
     "04 95 05 )\n" RISK(CVM_PIN_SIG, Z5, Z5, Z5),
     [](EmvAppListRec& a) { tacDenial(a, "00 40 00 00 00"); },
     nullptr,
     "000000001000",
     {"1234"},
     nullptr,
     "",
     {0, 0x00, kZ1, "00 40 00 00 00", "E8 00", "41 03 02", "", "VERIFY 80, GAC 00"}},
    {"application_not_yet_effective",
     "record 1 1 5A( ${PAN} ) 5F24( 49 12 31 ) 5F25( 30 01 01 ) 57( ${PAN} D4 91 22 01 ) 5F34( 01 ) 9F07( FF 00 ) "
     "5F28( 01 56 ) 9F42( 01 56 ) 8C( 9F 02 06 9F 03 06 9F 1A 02 95 05 5F 2A 02 9A 03 9C 01 9F 37 04 ) 8D( 8A 02 9F 37 "
     "04 95 05 )\n" RISK(CVM_PIN_SIG, Z5, Z5, Z5),
     [](EmvAppListRec& a) { tacDenial(a, "00 20 00 00 00"); },
     nullptr,
     "000000001000",
     {"1234"},
     nullptr,
     "",
     {0, 0x00, kZ1, "00 20 00 00 00", "E8 00", "41 03 02", "", "VERIFY 80, GAC 00"}},
    // Mended: a GET DATA answered "not found" marks the velocity data missing instead of ending with -1.
    {"velocity_get_data_not_found_sets_the_bits_and_goes_on",
     RISK(CVM_PIN_SIG, Z5, Z5, Z5) "\nfault getdata sw 6A88",
     nullptr,
     nullptr,
     "000000001000",
     {"1234"},
     nullptr,
     "",
     {0, 0x40, kY1, "20 00 00 60 00", "E8 00", "41 03 02", "", "VERIFY 80, GAC 40"}},
    {"velocity_equal_counters_exceed_both_limits",
     RISK(CVM_PIN_SIG, Z5, Z5, Z5) "\ndata 9F13 9F13( 00 05 )",
     nullptr,
     nullptr,
     "000000001000",
     {"1234"},
     nullptr,
     "",
     {0, 0x40, kY1, "00 00 00 60 00", "E8 00", "41 03 02", "", "VERIFY 80, GAC 40"}},
    {"velocity_last_online_atc_zero_is_a_new_card",
     RISK(CVM_PIN_SIG, Z5, Z5, Z5) "\ndata 9F13 9F13( 00 00 )",
     nullptr,
     nullptr,
     "000000001000",
     {"1234"},
     nullptr,
     "",
     {0, 0x40, kY1, "00 08 00 40 00", "E8 00", "41 03 02", "", "VERIFY 80, GAC 40"}},
    // Mended: 42,949,673.00 is above the floor limit, not 0.04 after a 32-bit wrap.
    {"amount_above_2_to_the_32_exceeds_the_floor_limit",
     RISK(CVM_PIN_SIG, Z5, Z5, Z5),
     nullptr,
     nullptr,
     "004294967300",
     {"1234"},
     nullptr,
     "",
     {0, 0x40, kY1, "00 00 00 80 00", "E8 00", "41 03 02", "", "VERIFY 80, GAC 40"}},
    // Mended: cashback folded into 9F02 by initiation is not added again for the floor limit.
    {"cashback_is_counted_once_against_the_floor_limit",
     "record 1 1 5A( ${PAN} ) 5F24( 49 12 31 ) 5F25( 20 01 01 ) 57( ${PAN} D4 91 22 01 ) 5F34( 01 ) 9F07( FF C0 ) "
     "5F28( 01 56 ) 9F42( 01 56 ) 8C( 9F 02 06 9F 03 06 9F 1A 02 95 05 5F 2A 02 9A 03 9C 01 9F 37 04 ) 8D( 8A 02 9F 37 "
     "04 95 05 )\n" RISK(CVM_PIN_SIG, Z5, Z5, Z5),
     [](EmvAppListRec& a) { std::memcpy(a.ucTermFloor, "\x00\x01\xD4\xC0", 4); },  // 1200.00
     [](EmvTermParam&, EmvTransParam& x) { x.ucTransType = 0x09; },
     "000000080000",
     {"1234"},
     nullptr,
     "",
     {0, 0x40, kY1, Z5, "E8 00", "41 03 02", "", "VERIFY 80, GAC 40"},
     "000000030000"},
    {"cvm_amount_rule_under_x_applies_below_x",
     RISK("00 00 03 E8 00 00 00 00 01 06 1E 03", Z5, Z5, Z5),
     nullptr,
     nullptr,
     "000000000999",
     {"1234"},
     nullptr,
     "",
     {0, 0x40, kY1, Z5, "E8 00", "01 06 02", "", "VERIFY 80, GAC 40"}},
    {"cvm_amount_rule_under_x_skipped_at_x",
     RISK("00 00 03 E8 00 00 00 00 01 06 1E 03", Z5, Z5, Z5),
     nullptr,
     nullptr,
     "000000001000",
     {"1234"},
     nullptr,
     "",
     {0, 0x40, kY1, Z5, "E8 00", "1E 03 00", "", "GAC 40"}},
    {"script_71_second_command_refused",
     RISK(CVM_PIN_SIG, Z5, Z5, Z5) "\nfault script skip 1 times 1 sw 6A80",
     [](EmvAppListRec& a) { tacOnline(a, "00 00 00 80 00"); },
     nullptr,
     "000000200000",
     {"1234"},
     "00",
     "71 15 9F 18 04 11 22 33 44 86 05 84 18 00 00 00 86 05 84 1E 00 00 00",
     {0, 0x00, k00, "00 00 00 80 20", "EC 00", "41 03 02", "12 11 22 33 44", "VERIFY 80, GAC 80, GAC 40"}},
    {"script_72_after_the_second_generate_ac_succeeds",
     RISK(CVM_PIN_SIG, Z5, Z5, Z5),
     [](EmvAppListRec& a) { tacOnline(a, "00 00 00 80 00"); },
     nullptr,
     "000000200000",
     {"1234"},
     "00",
     "72 0F 9F 18 04 00 00 00 07 86 06 04 DA 9F 79 01 00",
     {0, 0x40, k00, "00 00 00 80 00", "EC 00", "41 03 02", "20 00 00 00 07", "VERIFY 80, GAC 80, GAC 40"}},
    // A purchase-type transaction takes the EC balance from the issuer's PUT DATA of 9F79 in its 72 script.
    {"ec_balance_from_the_put_data_of_a_type_60_script",
     RISK(CVM_PIN_SIG, Z5, Z5, Z5),
     [](EmvAppListRec& a) { tacOnline(a, "00 00 00 80 00"); },
     purchase,
     "000000200000",
     {"1234"},
     "00",
     "72 14 9F 18 04 00 00 00 07 86 0B 04 DA 9F 79 06 00 00 00 02 00 00",
     {0, 0x40, k00, "00 00 00 80 00", "EC 00", "41 03 02", "20 00 00 00 07", "VERIFY 80, GAC 80, GAC 40"},
     "000000000000",
     "pay_dda",
     "00 00 00 02 00 00"},
    {"ec_balance_from_a_put_data_with_a_mac_of_a_type_63_script",
     RISK(CVM_PIN_SIG, Z5, Z5, Z5),
     [](EmvAppListRec& a) { tacOnline(a, "00 00 00 80 00"); },
     purchaseType63,
     "000000200000",
     {"1234"},
     "00",
     "72 18 9F 18 04 00 00 00 07 86 0F 84 DA 9F 79 0A 00 00 00 03 00 00 11 22 33 44",
     {0, 0x40, k00, "00 00 00 80 00", "EC 00", "41 03 02", "20 00 00 00 07", "VERIFY 80, GAC 80, GAC 40"},
     "000000000000",
     "pay_dda",
     "00 00 00 03 00 00"},
    {"no_ec_balance_from_the_script_of_a_goods_transaction",
     RISK(CVM_PIN_SIG, Z5, Z5, Z5),
     [](EmvAppListRec& a) { tacOnline(a, "00 00 00 80 00"); },
     nullptr,
     "000000200000",
     {"1234"},
     "00",
     "72 14 9F 18 04 00 00 00 07 86 0B 04 DA 9F 79 06 00 00 00 02 00 00",
     {0, 0x40, k00, "00 00 00 80 00", "EC 00", "41 03 02", "20 00 00 00 07", "VERIFY 80, GAC 80, GAC 40"},
     "000000000000",
     "pay_dda",
     "absent"},
    // Mended: a second template that would pass the 71 row's 255 bytes is dropped and reported, not stored past it.
    {"scripts_beyond_255_bytes_are_not_kept",
     RISK(CVM_PIN_SIG, Z5, Z5, Z5),
     [](EmvAppListRec& a) { tacOnline(a, "00 00 00 80 00"); },
     nullptr,
     "000000200000",
     {"1234"},
     "00",
     kScriptsPast255.c_str(),
     {0, 0x00, k00, "00 00 00 80 20", "EC 00", "41 03 02", "00 00 00 00 02 20 00 00 00 01 20 00 00 00 03",
      "VERIFY 80, GAC 80, GAC 40"}},
    // The simulator's issuer: ARQC checked with the common session key, ARPC through EXTERNAL AUTHENTICATE.
    {"issuer_host_approves_arpc_method_1",
     RISK(CVM_PIN_SIG, Z5, Z5, Z5) IMK,
     [](EmvAppListRec& a) { tacOnline(a, "00 00 00 80 00"); },
     nullptr,
     "000000200000",
     {"1234"},
     "@approve",
     "",
     {0, 0x40, k00, "00 00 00 80 00", "F8 00", "41 03 02", "", "VERIFY 80, GAC 80, GAC 40"}},
    {"issuer_host_approves_arpc_method_2",
     RISK(CVM_PIN_SIG, Z5, Z5, Z5) IMK,
     [](EmvAppListRec& a) { tacOnline(a, "00 00 00 80 00"); },
     nullptr,
     "000000200000",
     {"1234"},
     "@approve/2",
     "",
     {0, 0x40, k00, "00 00 00 80 00", "F8 00", "41 03 02", "", "VERIFY 80, GAC 80, GAC 40"}},
    {"issuer_host_declines",
     RISK(CVM_PIN_SIG, Z5, Z5, Z5) IMK,
     [](EmvAppListRec& a) { tacOnline(a, "00 00 00 80 00"); },
     nullptr,
     "000000200000",
     {"1234"},
     "@decline",
     "",
     {0, 0x00, "30 35", "00 00 00 80 00", "F8 00", "41 03 02", "", "VERIFY 80, GAC 80, GAC 00"}},
    {"issuer_host_referral",
     RISK(CVM_PIN_SIG, Z5, Z5, Z5) IMK,
     [](EmvAppListRec& a) { tacOnline(a, "00 00 00 80 00"); },
     nullptr,
     "000000200000",
     {"1234"},
     "@referral",
     "",
     {0, 0x40, "30 31", "00 00 00 80 00", "F8 00", "41 03 02", "", "VERIFY 80, GAC 80, GAC 40"}},
    {"issuer_host_script_unblocks_the_pin",
     RISK(CVM_PIN_SIG, Z5, Z5, Z5) IMK,
     [](EmvAppListRec& a) { tacOnline(a, "00 00 00 80 00"); },
     nullptr,
     "000000200000",
     {"1234"},
     "@approve+unblock",
     "",
     {0, 0x40, k00, "00 00 00 80 00", "FC 00", "41 03 02", "20 00 00 00 11", "VERIFY 80, GAC 80, GAC 40"}},
    {"arpc_refused_by_the_card_sets_issuer_authentication_failed",
     RISK(CVM_PIN_SIG, Z5, Z5, Z5) IMK "\nfault extauth sw 6300",
     [](EmvAppListRec& a) { tacOnline(a, "00 00 00 80 00"); },
     nullptr,
     "000000200000",
     {"1234"},
     "@approve",
     "",
     {0, 0x40, k00, "00 00 00 80 40", "F8 00", "41 03 02", "", "VERIFY 80, GAC 80, GAC 40"}},
    // A card whose cryptogram the issuer cannot verify (another issuer key) is declined.
    {"arqc_under_another_key_is_declined",
     RISK(CVM_PIN_SIG, Z5, Z5, Z5) "\nimk 00112233445566778899AABBCCDDEEFF ${PAN} 01",
     [](EmvAppListRec& a) { tacOnline(a, "00 00 00 80 00"); },
     nullptr,
     "000000200000",
     {"1234"},
     "@approve",
     "",
     {0, 0x00, "30 35", "00 00 00 80 00", "E8 00", "41 03 02", "", "VERIFY 80, GAC 80, GAC 00"}},
    {"exception_file_hit_declined_by_tac_denial",
     RISK(CVM_PIN_SIG, Z5, Z5, Z5),
     [](EmvAppListRec& a) { tacDenial(a, "10 00 00 00 00"); },
     [](EmvTermParam&, EmvTransParam&) { gPayer.onException = true; },
     "000000001000",
     {"1234"},
     nullptr,
     "",
     {0, 0x00, kZ1, "10 00 00 00 00", "E8 00", "41 03 02", "", "VERIFY 80, GAC 00"}},
    {"floor_limit_counts_the_logged_amount",
     RISK(CVM_PIN_SIG, Z5, Z5, Z5),
     nullptr,
     [](EmvTermParam&, EmvTransParam&) { gPayer.loggedAmount = 99001; },
     "000000001000",
     {"1234"},
     nullptr,
     "",
     {0, 0x40, kY1, "00 00 00 80 00", "E8 00", "41 03 02", "", "VERIFY 80, GAC 40"}},
    {"enciphered_pin_under_the_icc_key",
     RISK("00 00 00 00 00 00 00 00 44 03 1E 03", Z5, Z5, Z5),
     nullptr,
     nullptr,
     "000000001000",
     {"1234"},
     nullptr,
     "",
     {0, 0x40, kY1, Z5, "E8 00", "44 03 02", "", "VERIFY 88, GAC 40"}},
    {"cda_fails_at_the_second_generate_ac",
     "",
     nullptr,
     nullptr,
     "000000200000",
     {"1234"},
     "@approve",
     "",
     {0, 0x00, k00, "04 00 00 80 00", "F8 00", "41 03 02", "", "VERIFY 80, GAC 90, GAC 50"},
     "000000000000",
     "pay_cda_fail2"},
    // The EC purse: approved offline while the balance stays above the reset threshold, else online, which the EC
    // application cannot do (-30, result 0).
    {"ec_purse_approves_offline",
     "",
     ecApp,
     ecTerminal,
     "000000001000",
     {},
     nullptr,
     "",
     {0, 0x40, kY1, Z5, "E0 00", "1F 03 02", "", "GAC 40"},
     "000000000000",
     "pay_ec"},
    {"ec_purse_below_the_reset_threshold_needs_online",
     "",
     ecApp,
     ecTerminal,
     "000000009500",
     {"1234"},
     nullptr,
     "",
     {EMV_EC_ONLINE, 0x00, "00 00", Z5, "E0 00", "1F 03 00", "", "GAC 80"},
     "000000000000",
     "pay_ec"},
    // Mended: an amount above the balance is negative, not a wrapped unsigned difference above the threshold.
    {"ec_amount_above_the_balance_never_approves_offline",
     "",
     ecApp,
     ecTerminal,
     "000000015000",
     {"1234"},
     nullptr,
     "",
     {EMV_EC_ONLINE, 0x00, "00 00", Z5, "E0 00", "1F 03 00", "", "GAC 80"},
     "000000000000",
     "pay_ec"},
    {"ec_offline_only_terminal_declines_an_amount_above_the_balance", "", ecApp,
     [](EmvTermParam& t, EmvTransParam& x) {
         // The amount is the 150.00 of the row before, and the terminal type makes the difference:
         // that row asks for GAC 80 and ends with EMV_EC_ONLINE, this one declines with GAC 00 and
         // Z1.
         t.ucTermType = 0x23;
         x.ucEcTerminalSupportIndicator = 1;
     },
     "000000015000", {}, nullptr, "", {0, 0x00, kZ1, Z5, "E0 00", "1F 03 02", "", "GAC 00"}, "000000000000", "pay_ec"},
    {"ec_card_on_the_exception_file_ends_with_z1", "", ecApp,
     [](EmvTermParam&, EmvTransParam& x) {
         x.ucEcTerminalSupportIndicator = 1;
         // Set in the hook so that both runs get it, since prepare calls the hook each time. The
         // expected command list is empty: the transaction ends before any VERIFY or GENERATE AC.
         gPayer.onException = true;
     },
     "000000001000", {}, nullptr, "", {EMV_EXCEPTION_FILE, 0x00, kZ1, "10 00 00 00 00", "C0 00", "1F 03 02", "", ""},
     "000000000000", "pay_ec"},
    {"ec_application_forced_online_ends_with_36", "", ecApp,
     [](EmvTermParam&, EmvTransParam& x) {
         x.ucEcTerminalSupportIndicator = 1;
         // Shows as 00 00 00 08 00 in the TVR. The card is asked for GAC 80 even though 10.00 is
         // approved offline without this flag, and no second GENERATE AC follows.
         x.ucIsForceOnline = 1;
     },
     "000000001000", {}, nullptr, "", {EMV_EC_FORCED, 0x00, "00 00", "00 00 00 08 00", "E0 00", "1F 03 02", "", "GAC 80"},
     "000000000000", "pay_ec"},
};

// GoogleTest finds this through the namespace of PayCase and prints the row's name on a failure
// instead of the raw bytes of the struct.
void PrintTo(const PayCase& c, std::ostream* os) { *os << c.name; }

// The name becomes part of the test name, so it must be unique in the table and hold only letters,
// digits and underscores.
std::string caseName(const ::testing::TestParamInfo<PayCase>& i) { return i.param.name; }
INSTANTIATE_TEST_SUITE_P(Table, Pay, ::testing::ValuesIn(kCases), caseName);

}  // namespace
}  // namespace emvtest

namespace emvtest {
namespace {
// For tests that need more than one transaction within one test body, where the sent bytes matter
// and not the outcome.
class PayOnce : public PayFixture {
protected:
    // One whole transaction on a fresh pay_dda card; the GENERATE AC commands it sent.
    std::vector<Bytes> run() {
        insert("pay_dda", RISK(CVM_PIN_SIG, Z5, Z5, Z5));
        // run is called twice in one test, so the records stored by the earlier call are removed
        // before the application and key are added again.
        DeleteAppListRecFile();
        DeleteCapkRecFile();
        addCapk(chain, "A000000003");
        addPayApp();
        amount("000000001000");
        gPayer.next = 0;
        u8 result = 0;
        EXPECT_EQ(EmvTrans(nullptr, nullptr, &result), 0);
        std::vector<Bytes> gac;
        for (const auto& a : card->received) {
            // AE is the instruction byte of GENERATE AC. Dropping the five header bytes and the
            // closing Le leaves the CDOL data; the size check comes first, so that a[1] exists and
            // the range cannot run backwards.
            if (a.size() > 5 && a[1] == 0xAE) gac.emplace_back(a.begin() + 5, a.end() - 1);
        }
        return gac;
    }
};

TEST_F(PayOnce, TwoRunsSendDifferentUnpredictableNumbers) {
    // The test needs numbers that change from run to run, so the callback is pointed at GetRand
    // before the first run.
    _gtEmvCallback.EmvCbGetRand = GetRand;
    // The declarators are initialised from left to right, so first really is the earlier
    // transaction.
    const std::vector<Bytes> first = run(), second = run();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    // 9F37 closes the CDOL1 data; everything before it is the same transaction.
    const Bytes un1(first[0].end() - 4, first[0].end()), un2(second[0].end() - 4, second[0].end());
    EXPECT_NE(un1, un2);
    // Reads as many bytes from second as first has before its last four, which relies on both
    // having the same CDOL1 length.
    EXPECT_TRUE(std::equal(first[0].begin(), first[0].end() - 4, second[0].begin()));
}

// Mended: ten blocked applications keep their ten labels in DF32 (the list came out empty).
TEST_F(PayFixture, TenBlockedApplicationsAreAllListed) {
    std::string profile;
    std::string want;
    for (int i = 0; i < 10; ++i) {
        char aid[32], label[16];
        // Fifteen fixed digits and one from %X make sixteen, a whole AID of eight bytes. A loop
        // past 15 would add a digit and break that.
        std::snprintf(aid, sizeof aid, "A00000000310100%X", i);
        std::snprintf(label, sizeof label, "BLOCKED %d", i);
        // Each file answers its SELECT with 6283, so all ten are found but none can be used, which
        // leads to EMV_APP_BLOCKED.
        profile +=
            std::string("file ") + aid + "\nfci 6F( 84( " + aid + " ) A5( 50( \"" + label + "\" ) ) )\nsw 6283\n";
        // The labels are expected in the order the applications were added, each closed by \r\n:
        // eleven bytes apiece and 110 in all.
        want += std::string(label) + "\r\n";
        addApp(aid);
    }
    insert(profile);
    addCapk(chain, "A000000003");
    u8 result = 0;
    EXPECT_EQ(EmvTrans(nullptr, nullptr, &result), EMV_APP_BLOCKED);
    u8 v[EMV_TLV_VALUE_MAX];
    s32 n = 0;
    ASSERT_EQ(sdkEmvGetTLVData(0xDF32, v, &n), 0);
    // The string is built from the returned length, so the check does not depend on a terminating
    // zero in v.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(v), static_cast<std::size_t>(n)), want);
}

TEST_F(PayFixture, EcApprovalReportsTheFlagAndTheBalanceOfTheGenerateAc) {
    insert("pay_ec");
    addCapk(chain, "A000000333");
    addPayApp(ecApp);
    amount("000000001000");
    _gtEmvTransParam.ucEcTerminalSupportIndicator = 1;
    u8 ec = 0, balance[6] = {}, result = 0;
    EXPECT_EQ(EmvTrans(&ec, balance, &result), 0);
    EXPECT_EQ(result, EMV_TRANS_APPROVED);
    EXPECT_EQ(ec, 1);
    // The purchase is 10.00 and the balance reported after it is 90.00, six BCD bytes in minor
    // units.
    EXPECT_EQ(toHex(balance, 6), "00 00 00 00 90 00");
}

TEST_F(PayFixture, SimpleFlowStopsAfterTheCardNumberLeavingTheBalanceAlone) {
    insert("pay_dda", RISK(CVM_PIN_SIG, Z5, Z5, Z5));
    addCapk(chain, "A000000003");
    addPayApp();
    _gtEmvTransParam.ucIsSimpleFlow = 1;
    // Filled with AA so that any write to the balance shows; a zeroed buffer could not tell an
    // untouched balance from an empty one.
    u8 balance[6] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}, result = 0xEE;
    EXPECT_EQ(EmvTrans(nullptr, balance, &result), 0);
    EXPECT_EQ(toHex(balance, 6), "AA AA AA AA AA AA");
    // No VERIFY and no GENERATE AC was sent, so the flow ended before the cardholder and the
    // cryptogram. That is also why no amount is set here.
    EXPECT_EQ(commands(), "");
    EXPECT_EQ(sdkEmvGetBalance(balance), EMV_NO_BALANCE);
}

struct TrackCase {
    const char* name;
    const char* track2;
    const char* track3;
    s32 ret;
    const char* pan;
};
class CardFromTrack : public ::testing::TestWithParam<TrackCase> {};
TEST_P(CardFromTrack, PanOfTheTracks) {
    // Starts as "x", so the rows that expect "" prove that the function empties the buffer, on a
    // failure too.
    char pan[EMV_PAN_TEXT_MAX] = "x";
    EXPECT_EQ(sdkEmvGetCardFromTrack(pan, GetParam().track2, GetParam().track3), GetParam().ret);
    EXPECT_STREQ(pan, GetParam().pan);
}
// Track 2 begins with the PAN, while on track 3 two characters come before it: 99 is skipped and
// 4761739001010010 remains. The return value and the text are separate results: a short PAN on
// track 3 gives 0 with an empty text, and on track 2 twelve digits give -1.
const TrackCase kTracks[] = {
    {"track2_pan_of_16", "4761739001010010=49122011", "", 0, "4761739001010010"},
    {"track2_starting_with_separator", "=49122011", "", -1, ""},
    {"track2_pan_of_12_refused", "476173900101=4912", "", -1, ""},
    {"track2_without_separator_in_20", "47617390010100101234567", "", 1, ""},
    {"track3_pan_after_two_characters", "", "994761739001010010=1234", 0, "4761739001010010"},
    {"track3_without_separator_in_22", "", "99476173900101001012345678", -1, ""},
    {"track3_short_pan_gives_none", "", "99476173=1234", 0, ""},
    {"no_tracks", "", "", 0, ""},
};
INSTANTIATE_TEST_SUITE_P(Tracks, CardFromTrack, ::testing::ValuesIn(kTracks),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(RemoveTailChars, KeepsTheFirstCharacterAndReportsTheOldLength) {
    // Arrays and not pointers to literals, because the function shortens the text in place.
    char a[] = "1234FFF", b[] = "FFF";
    EXPECT_EQ(sdkRemoveTailChars(a, 'F'), 7);
    EXPECT_STREQ(a, "1234");
    // The text is made up wholly of the character to remove, so the first one is kept, and the
    // return is still the length before the cut.
    EXPECT_EQ(sdkRemoveTailChars(b, 'F'), 3);
    EXPECT_STREQ(b, "F");
}

TEST(CheckDate, YearMonthDayAndLeapYears) {
    // The dates are BCD as year, month, day, and the return tells which part is wrong: 1 the year,
    // 2 the month, 3 the day. 29 February passes for 24 and fails for 25.
    EXPECT_EQ(sdkEmvCheckDate(reinterpret_cast<const u8*>("\x24\x02\x29")), 0);
    EXPECT_EQ(sdkEmvCheckDate(reinterpret_cast<const u8*>("\x25\x02\x29")), 3);
    // Year 00 counts as a leap year, as 2000 was.
    EXPECT_EQ(sdkEmvCheckDate(reinterpret_cast<const u8*>("\x00\x02\x29")), 0);
    EXPECT_EQ(sdkEmvCheckDate(reinterpret_cast<const u8*>("\x25\x13\x01")), 2);
    // A5 is not a BCD byte, so the year is refused although month and day are valid.
    EXPECT_EQ(sdkEmvCheckDate(reinterpret_cast<const u8*>("\xA5\x01\x01")), 1);
}
}  // namespace
}  // namespace emvtest
