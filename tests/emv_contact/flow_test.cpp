// The contact flow from sdkEmvAppSelect to sdkEmvOfflineDataAuth, one row per card profile and key
// chain variant: step results, TVR, TSI and what the card was sent.
#include <gtest/gtest.h>

#include "emv_contact/contact_fixture.h"

namespace emvtest {
namespace {

using simcards::KeyChainSpec;

// One row describes the card, the terminal and the expected outcome. The card side is the profile
// with its extra lines, the key chain edits and the blanked variables; the terminal side is the
// AIDs, the CA key edits and the revoked serial. A row normally spoils one thing, so a changed TVR
// or step result points to the check concerned.
struct FlowCase {
    const char* name;
    const char* profile;
    const char* extra;  // profile lines appended (they describe the last file, or add faults)
    // Edits the chain specification before keys and certificates are built, so a wrong expiry or
    // format ends up inside a certificate that is still properly signed. Null keeps the defaults.
    void (*spec)(KeyChainSpec&);
    const char* apps;  // terminal AIDs, comma separated ("*": partial selection allowed)
    Steps want;
    const char* tvr;
    const char* tsi;
    // For example "80 A8 00 00 08 83 06 01 56" shows that the six bytes of PDOL data start with
    // the terminal country set in SetUp.
    const char* sentFragment;  // an APDU (or part) the card must have been sent, "" for none
    // Names of chain variables to empty, such as "8F". The card then lacks that object, which is
    // how the rows for missing data are made.
    std::vector<std::string> blank = {};
    // Changes the terminal's copy of the CA key after the card is built, so the two sides can
    // disagree: one row builds the card with index 0x93 and stores the key under 0x94.
    void (*capk)(EmvCapkRec&) = nullptr;
    // Three bytes in hex. "000001" matches the issuer certificate of the built chain and makes
    // authentication fail; "000002" does not match and leaves the result unchanged.
    const char* revokedSerial = nullptr;
};

// All steps return 0 even in most rows where authentication fails: a bad certificate or signature
// is reported in the TVR and does not stop the flow.
Steps ok() { return {0, 0, 0, 0}; }
// Used where INTERNAL AUTHENTICATE itself goes wrong, by a refusal or a cut answer. The TVR then
// shows DDA failed, but the TSI stays clear.
Steps oda(s32 r) { return {0, 0, 0, r}; }
// Most rows use -9 for malformed data. AFL entry 08 02 01 00 starts at record 2 and ends at record
// 1; 08 01 02 03 claims three authentication records out of two.
Steps read(s32 r) { return {0, 0, r, 1}; }
// The format 1 answer 39 00 08 01 01 has two AIP bytes and three AFL bytes, short of a four-byte
// entry, so it gives -9. A refusing status word gives -4 and a failed exchange -1.
Steps init(s32 r) { return {0, r, 1, 1}; }
// Here -6 means that no application was left to choose, -5 that the application is blocked, and -3
// that the card is.
Steps select(s32 r) { return {r, 1, 1, 1}; }

class Flow : public ContactFixture, public ::testing::WithParamInterface<FlowCase> {};

// insert() comes first because addCapk() and addRevoked() take the key and index from the chain it
// builds. All terminal records must be stored before runToOda() starts.
TEST_P(Flow, StepsTvrTsi) {
    const FlowCase& c = GetParam();
    KeyChainSpec spec;
    if (c.spec) c.spec(spec);
    insert(c.profile, c.extra, spec, c.blank);
    std::string apps = c.apps;
    // The end of the text counts as a comma, so the last AID needs no separator. With 14
    // characters and no comma, the first pass adds the whole text and moves to 15, which ends the
    // loop. An empty list would still add one empty AID.
    for (std::size_t at = 0; at <= apps.size();) {
        const std::size_t comma = std::min(apps.find(',', at), apps.size());
        addApp(apps.substr(at, comma - at));
        at = comma + 1;
    }
    // A null pointer becomes an empty std::function, which addCapk() tests before calling.
    const std::function<void(EmvCapkRec&)> mutate = c.capk ? std::function<void(EmvCapkRec&)>(c.capk) : nullptr;
    // The same key goes under both RIDs because the SDA rows select A0000000041010, while the
    // others use the first RID. A row need not say which one it needs.
    addCapk(chain, "A000000003", mutate);
    addCapk(chain, "A000000004", mutate);
    if (c.revokedSerial) {
        // The index must equal the one in the stored CA key, as a revocation entry names a
        // certificate by RID, key index and serial.
        addRevoked("A000000003", chain.index, c.revokedSerial);
        addRevoked("A000000004", chain.index, c.revokedSerial);
    }
    const Steps got = runToOda();
    EXPECT_EQ(got.select, c.want.select);
    EXPECT_EQ(got.init, c.want.init);
    EXPECT_EQ(got.read, c.want.read);
    EXPECT_EQ(got.oda, c.want.oda);
    // Compared after failed steps too, so a row also proves that an early stop leaves no stray
    // bits in TVR or TSI.
    EXPECT_EQ(get(0x95), c.tvr);
    EXPECT_EQ(get(0x9B), c.tsi);
    // An empty fragment turns the check off. On failure the full list of APDUs is printed.
    if (c.sentFragment[0] != 0) {
        EXPECT_TRUE(sent(c.sentFragment)) << ::testing::PrintToString(trace());
    }
}

const char* const kApp = "A0000000031010";
const char* const kZeroTvr = "00 00 00 00 00";

// The first TVR byte tells the outcome: 08 is DDA failed, 04 CDA failed, 40 SDA failed, 20 ICC
// data missing and 02 SDA selected. They add up, so 28 is missing data with DDA failed, and 62 is
// missing data with SDA selected and failed. TSI 80 00 says that offline data authentication was
// performed. A successful CDA preparation leaves both clear, while a failed one sets 04 and the
// TSI bit. Expiry strings are month then year, so "1325" has no valid month.
const FlowCase kCases[] = {
    // Directory and DDA.
    {"pse_dda_passes", "pse_dda", "", nullptr, kApp, ok(), kZeroTvr, "80 00", "00 88 00 00 04"},
    {"issuer_certificate_expiring_this_month_passes", "pse_dda", "", [](KeyChainSpec& s) { s.issuer.expiry = "1225"; },
     kApp, ok(), kZeroTvr, "80 00", ""},
    {"issuer_certificate_expired_last_month_fails_dda", "pse_dda", "",
     [](KeyChainSpec& s) { s.issuer.expiry = "1125"; }, kApp, ok(), "08 00 00 00 00", "80 00", ""},
    {"icc_certificate_expired_fails_dda", "pse_dda", "", [](KeyChainSpec& s) { s.icc.expiry = "0125"; }, kApp, ok(),
     "08 00 00 00 00", "80 00", ""},
    {"invalid_certificate_date_fails_dda", "pse_dda", "", [](KeyChainSpec& s) { s.icc.expiry = "1325"; }, kApp, ok(),
     "08 00 00 00 00", "80 00", ""},
    {"icc_certificate_bad_hash_fails_dda", "pse_dda", "", [](KeyChainSpec& s) { s.icc.badHash = true; }, kApp, ok(),
     "08 00 00 00 00", "80 00", ""},
    {"issuer_certificate_bad_trailer_fails_dda", "pse_dda", "", [](KeyChainSpec& s) { s.issuer.badTrailer = true; },
     kApp, ok(), "08 00 00 00 00", "80 00", ""},
    {"issuer_identifier_mismatch_fails_dda", "pse_dda", "", [](KeyChainSpec& s) { s.issuer.id = "476174"; }, kApp, ok(),
     "08 00 00 00 00", "80 00", ""},
    {"icc_certificate_pan_only_a_prefix_fails_dda", "pse_dda", "", [](KeyChainSpec& s) { s.icc.id = "47617390010100"; },
     kApp, ok(), "08 00 00 00 00", "80 00", ""},
    {"issuer_hash_algorithm_not_sha1_fails_dda", "pse_dda", "", [](KeyChainSpec& s) { s.issuer.hashAlgo = 0x02; }, kApp,
     ok(), "08 00 00 00 00", "80 00", ""},
    {"issuer_certificate_wrong_format_fails_dda", "pse_dda", "", [](KeyChainSpec& s) { s.issuer.format = 0x12; }, kApp,
     ok(), "08 00 00 00 00", "80 00", ""},
    {"issuer_certificate_longer_than_the_ca_key_fails_dda", "pse_dda", "",
     [](KeyChainSpec& s) { s.issuer.lengthDelta = 1; }, kApp, ok(), "08 00 00 00 00", "80 00", ""},
    {"revoked_issuer_certificate_fails_dda",
     "pse_dda",
     "",
     nullptr,
     kApp,
     ok(),
     "08 00 00 00 00",
     "80 00",
     "",
     {},
     nullptr,
     "000001"},
    {"other_serial_revoked_passes", "pse_dda", "", nullptr, kApp, ok(), kZeroTvr, "80 00", "", {}, nullptr, "000002"},
    {"no_ca_key_index_sets_icc_data_missing",
     "pse_dda",
     "",
     nullptr,
     kApp,
     ok(),
     "28 00 00 00 00",
     "80 00",
     "",
     {"8F"}},
    {"no_ca_key_for_the_index_fails_dda",
     "pse_dda",
     "",
     [](KeyChainSpec& s) { s.capkIndex = 0x93; },
     kApp,
     ok(),
     "08 00 00 00 00",
     "80 00",
     "",
     {},
     [](EmvCapkRec& k) { k.ucIndex = 0x94; }},
    {"ca_exponent_2_is_refused",
     "pse_dda",
     "",
     nullptr,
     kApp,
     ok(),
     "08 00 00 00 00",
     "80 00",
     "",
     {},
     [](EmvCapkRec& k) {
         // The length is set along with the value, so that the record holds the one-byte exponent
         // 2 whatever length the chain's own exponent has. An RSA public exponent has to be odd.
         k.ucExponentLen = 1;
         k.ucExponent[0] = 2;
     }},
    {"icc_key_certificate_missing_sets_icc_data_missing",
     "pse_dda",
     "",
     nullptr,
     kApp,
     ok(),
     "28 00 00 00 00",
     "80 00",
     "",
     {"9F46"}},
    {"issuer_remainder_missing_sets_icc_data_missing",
     "pse_dda",
     "",
     nullptr,
     kApp,
     ok(),
     "28 00 00 00 00",
     "80 00",
     "",
     {"92"}},
    {"ddol_without_unpredictable_number_fails_dda", "pse_dda", "record 2 2 ${9F46} ${9F47} ${9F48} 9F49( 9F 1A 02 )",
     nullptr, kApp, ok(), "08 00 00 00 00", "80 00", ""},
    {"ddol_asking_more_than_its_row_fails_dda", "pse_dda",
     "record 2 2 ${9F46} ${9F47} ${9F48} 9F49( 9F 37 81 FE 9F 02 81 FE )", nullptr, kApp, ok(), "08 00 00 00 00",
     "80 00", ""},
    {"default_ddol_when_the_card_has_none", "pse_dda", "record 2 2 ${9F46} ${9F47} ${9F48}", nullptr, kApp, ok(),
     kZeroTvr, "80 00", "00 88 00 00 04"},
    {"internal_authenticate_refused_ends_the_transaction", "pse_dda", "fault ia sw 6985", nullptr, kApp, oda(-1),
     "08 00 00 00 00", "00 00", ""},
    {"internal_authenticate_format1", "pse_dda", "ia 1", nullptr, kApp, ok(), kZeroTvr, "80 00", ""},
    {"sdad_of_another_length_fails_dda", "pse_dda", "fault ia body 77( 9F4B( 01 02 03 ) )", nullptr, kApp, ok(),
     "08 00 00 00 00", "80 00", ""},
    {"internal_authenticate_cut_short_ends_the_transaction", "pse_dda", "fault ia truncate 20", nullptr, kApp, oda(-1),
     "08 00 00 00 00", "00 00", ""},
    {"static_data_changed_after_signing_fails_dda", "pse_dda",
     "fault read skip 2 times 1 body 70( 5A( ${PAN} ) 5F24( 49 12 31 ) 8C( 9F 02 06 ) 8D( 8A 02 ) )", nullptr, kApp,
     ok(), "08 00 00 00 00", "80 00", ""},

    // SDA (the second application of two_apps, the only one the terminal knows).
    {"sda_passes_and_stores_the_data_authentication_code", "two_apps", "", nullptr, "A0000000041010", ok(),
     "02 00 00 00 00", "80 00", ""},
    {"sda_bad_signed_data_hash", "two_apps", "", [](KeyChainSpec& s) { s.ssad.badHash = true; }, "A0000000041010", ok(),
     "42 00 00 00 00", "80 00", ""},
    {"sda_signed_data_shorter_than_the_issuer_key", "two_apps", "", [](KeyChainSpec& s) { s.ssad.lengthDelta = -1; },
     "A0000000041010", ok(), "42 00 00 00 00", "80 00", ""},
    {"sda_tag_list_other_than_aip_fails", "two_apps", "record 2 1 ${8F} ${90} ${92} ${9F32} 9F4A( 82 9F 02 )", nullptr,
     "A0000000041010", ok(), "42 00 00 00 00", "80 00", ""},
    {"sda_tag_list_of_aip_passes", "two_apps", "record 2 1 ${8F} ${90} ${92} ${9F32} 9F4A( 82 )", nullptr,
     "A0000000041010", ok(), "02 00 00 00 00", "80 00", ""},
    {"sda_issuer_exponent_2_is_refused", "two_apps", "record 2 1 ${8F} ${90} ${92} 9F32( 02 )", nullptr,
     "A0000000041010", ok(), "42 00 00 00 00", "80 00", ""},
    {"sda_data_missing", "two_apps", "", nullptr, "A0000000041010", ok(), "62 00 00 00 00", "80 00", "", {"93"}},
    {"sda_revoked",
     "two_apps",
     "",
     nullptr,
     "A0000000041010",
     ok(),
     "42 00 00 00 00",
     "80 00",
     "",
     {},
     nullptr,
     "000001"},

    // CDA preparation: the ICC key only; TVR and TSI stay clear.
    {"cda_icc_key_recovered", "list_cda", "", nullptr, kApp, ok(), kZeroTvr, "00 00", "80 A8 00 00 08 83 06 01 56"},
    {"cda_icc_key_failure_sets_cda_failed", "list_cda", "", [](KeyChainSpec& s) { s.icc.badHash = true; }, kApp, ok(),
     "04 00 00 00 00", "80 00", ""},

    // Initiation and records.
    {"gpo_format1_of_seven_bytes_is_refused", "list_cda", "gpo 80( 39 00 08 01 01 )", nullptr, kApp, init(-9), kZeroTvr,
     "00 00", ""},
    {"gpo_exchange_failure", "list_cda", "fault gpo fail", nullptr, kApp, init(-1), kZeroTvr, "00 00", ""},
    {"pdol_asking_more_than_its_row_is_refused_before_sending", "list_cda",
     "fci 6F( 84( A0 00 00 00 03 10 10 ) A5( 50( \"X\" ) 9F38( 9F 1A 81 C8 9F 37 81 C8 ) ) )", nullptr, kApp, init(-9),
     kZeroTvr, "00 00", ""},
    {"gpo_refused", "list_cda", "fault gpo sw 6A81", nullptr, kApp, init(-4), kZeroTvr, "00 00", ""},
    {"afl_first_record_zero", "list_cda", "gpo 80( 39 00 08 00 01 00 )", nullptr, kApp, read(-9), kZeroTvr, "00 00",
     ""},
    {"afl_last_before_first", "list_cda", "gpo 80( 39 00 08 02 01 00 )", nullptr, kApp, read(-9), kZeroTvr, "00 00",
     ""},
    {"afl_more_authentication_records_than_records", "list_cda", "gpo 80( 39 00 08 01 02 03 )", nullptr, kApp, read(-9),
     kZeroTvr, "00 00", ""},
    {"afl_not_whole_entries", "list_cda", "gpo 77( 82( 39 00 ) 94( 08 01 01 01 10 ) )", nullptr, kApp, read(-9),
     kZeroTvr, "00 00", ""},
    {"afl_sfi_with_low_bits", "list_cda", "gpo 77( 82( 39 00 ) 94( 09 01 01 01 ) )", nullptr, kApp, read(-9), kZeroTvr,
     "00 00", ""},
    {"record_with_bytes_after_its_template", "list_cda", "fault read skip 1 times 1 append 00", nullptr, kApp, read(-9),
     kZeroTvr, "00 00", ""},
    {"last_record_unreadable", "list_cda", "fault read skip 2 sw 6A83", nullptr, kApp, read(-33), kZeroTvr, "00 00",
     ""},
    {"record_unreadable", "list_cda", "fault read times 1 sw 6985", nullptr, kApp, read(-4), kZeroTvr, "00 00", ""},
    {"duplicate_object_in_records", "list_cda", "record 2 2 ${9F46} ${9F47} ${9F48} 5F24( 49 12 31 )", nullptr, kApp,
     read(-9), kZeroTvr, "00 00", ""},
    {"mandatory_cdol1_missing", "list_cda", "record 1 1 5A( ${PAN} ) 5F24( 49 12 31 ) 8D( 8A 02 )", nullptr, kApp,
     read(-9), kZeroTvr, "00 00", ""},
    {"pan_and_track2_disagree_is_found_later", "list_cda",
     "record 1 1 5A( ${PAN} ) 5F24( 49 12 31 ) 57( 47 61 73 90 01 01 00 11 D4 91 ) 8C( 9F 02 06 ) 8D( 8A 02 )", nullptr,
     kApp, ok(), kZeroTvr, "00 00", ""},

    // Selection.
    {"no_pse_uses_the_list_of_aids", "list_cda", "", nullptr, kApp, ok(), kZeroTvr, "00 00",
     "00 A4 04 00 07 A0 00 00 00 03 10 10 00"},
    {"pse_entry_without_label_uses_the_list", "pse_dda",
     "file \"1PAY.SYS.DDF01\"\nfci 6F( 84( \"1PAY.SYS.DDF01\" ) A5( 88( 01 ) ) )\nrecord 1 1 61( 4F( A0 00 00 00 03 "
     "10 10 ) )",
     nullptr, kApp, ok(), kZeroTvr, "80 00", "00 A4 04 00 07 A0 00 00 00 03 10 10 00"},
    {"no_common_application", "list_cda", "", nullptr, "A0000000991010", select(-6), kZeroTvr, "00 00", ""},
    {"exact_selection_does_not_take_a_longer_name", "list_cda", "", nullptr, "A000000003", select(-6), kZeroTvr,
     "00 00", ""},
    {"partial_selection_takes_a_longer_name", "list_cda", "", nullptr, "A000000003*", ok(), kZeroTvr, "00 00",
     "00 A4 04 02 05 A0 00 00 00 03 00"},
    {"blocked_only_application", "list_cda", "sw 6283", nullptr, kApp, select(-5), kZeroTvr, "00 00", ""},
    {"card_blocked", "list_cda", "fault select sw 6A81", nullptr, kApp, select(-3), kZeroTvr, "00 00", ""},
    {"select_not_supported", "list_cda", "fault select sw 6D00", nullptr, kApp, select(-4), kZeroTvr, "00 00", ""},
    {"select_exchange_failure", "list_cda", "fault select fail", nullptr, kApp, select(-1), kZeroTvr, "00 00", ""},
    {"final_select_answers_blocked", "list_cda", "fault select skip 1 sw 6283", nullptr, kApp, select(-5), kZeroTvr,
     "00 00", ""},
    {"pdol_outside_its_fci_template_is_dropped", "list_cda",
     "fci 6F( 84( A0 00 00 00 03 10 10 ) A5( 50( \"X\" ) ) 9F38( 9F 1A 02 ) )", nullptr, kApp, select(-6), kZeroTvr,
     "00 00", ""},
};
// The row name becomes the test name, so it must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Contact, Flow, ::testing::ValuesIn(kCases),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace emvtest
