// The contact test terminal and its host callbacks.
#include "emv_contact/contact_fixture.h"

#include <cstring>

#include "hosts/emv_callbacks.h"

namespace emvtest {
// The callbacks are plain functions without a context argument, so what they record and answer has
// to live in a global. SetUp replaces it, which keeps one test's choice and records out of the
// next.
Host gHost;

namespace {
// Copies the offered names before answering, so a test can inspect them after the kernel call has
// returned. The answer is whatever index the test put in choice beforehand, 0 by default.
s32 selApp(s32, const char* const* names, s32 n) {
    std::vector<std::string> v;
    for (s32 i = 0; i < n; ++i) v.emplace_back(names[i]);
    gHost.offered.push_back(v);
    return gHost.choice;
}
s32 hint(const char* msg, s32, s32) {
    gHost.hints.emplace_back(msg);
    return 0;
}
s32 pin(u8, const u8*, const void*, u8*) { return 0; }
}  // namespace

void ContactFixture::SetUp() {
    DictFixture::SetUp();
    gHost = Host{};
    DeleteAppListRecFile();
    DeleteCapkRecFile();
    DeleteRevocationListFile();
    DeleteBlackListRecFile();
    EmvTermParam& t = _gtEmvTermParam;
    std::memcpy(t.ucTerminalCountry, "\x01\x56", 2);
    t.ucTermType = 0x22;
    std::memcpy(t.ucTermCapa, "\xE0\xF8\xC8", 3);
    std::memcpy(t.ucTranCurrCode, "\x01\x56", 2);
    t.ucTranCurrExp = 2;
    EmvTransParam& x = _gtEmvTransParam;
    std::memcpy(x.ucTransDate, "\x25\x12\x21", 3);
    // Twelve BCD digits, 000000001000; with the currency exponent of 2 set above this is 10.00.
    // The length is given explicitly because the literal begins with zero bytes.
    std::memcpy(x.ucAmountAuth, "\x00\x00\x00\x00\x10\x00", 6);
    // A native host's callbacks with the virtual card behind the exchange and the host's answers recorded.
    EmvCallback cb = hosts::emvCallbacks();
    // Nothing is plugged in yet; insert() supplies the card, so a test must call it before running
    // any step.
    cb.EmvCbExchangeApdu = simcards::plug(simcards::Plug::kContact, nullptr);
    cb.EmvCbSelApp = selApp;
    cb.EmvCbShowHint = hint;
    cb.EmvCbInputPIN = pin;
    sdkEmvSetCallBackFunc(&cb);
    _gucIsReadTransLog = 0;
}

// The slot is emptied first because the card belongs to the fixture and is destroyed after
// TearDown.
void ContactFixture::TearDown() {
    simcards::plug(simcards::Plug::kContact, nullptr);
    EmvCallback none{};
    sdkEmvSetCallBackFunc(&none);
    DeleteAppListRecFile();
    DeleteCapkRecFile();
    DeleteRevocationListFile();
    DictFixture::TearDown();
}

// A trailing star is cut off before the hex is read and clears the select indicator: "A000000003*"
// stores five bytes with indicator 0, "A0000000031010" stores seven with indicator 1.
void ContactFixture::addApp(const std::string& aid) {
    EmvAppListRec r{};
    const bool partial = !aid.empty() && aid.back() == '*';
    const Bytes a = fromHex(partial ? aid.substr(0, aid.size() - 1) : aid);
    std::memcpy(r.ucAID, a.data(), a.size());
    r.ucAIDLen = static_cast<u8>(a.size());
    r.bSelectIndicator = partial ? 0 : 1;
    r.ucDdol[0] = 3;
    std::memcpy(r.ucDdol + 1, "\x9F\x37\x04", 3);
    ASSERT_EQ(SaveAppListRecFile(&r), EMV_STORE_OK);
}

void ContactFixture::addCapk(const simcards::KeyChain& c, const std::string& rid,
                             const std::function<void(EmvCapkRec&)>& mutate) {
    EmvCapkRec k{};
    const Bytes r = fromHex(rid);
    std::memcpy(k.rid, r.data(), 5);
    k.ucIndex = c.index;
    k.ucHashInd = 1;
    k.ucArithInd = 1;
    // The length is a single byte, so the CA modulus can be at most 255 bytes; a 1984-bit key
    // gives 248.
    k.ucModulLen = static_cast<u8>(c.ca.n.size());
    std::memcpy(k.ucModul, c.ca.n.data(), c.ca.n.size());
    k.ucExponentLen = static_cast<u8>(c.ca.e.size());
    std::memcpy(k.ucExponent, c.ca.e.data(), c.ca.e.size());
    std::memcpy(k.ucExpDate, "\x49\x12\x31", 3);
    std::memcpy(k.ucCheckSum, c.checksum.data(), 20);
    // Runs after every field is filled, so a test can spoil any of them. The checksum is not
    // worked out again, so a changed modulus or exponent no longer matches it.
    if (mutate) mutate(k);
    ASSERT_EQ(SaveCapkRecFile(&k), EMV_STORE_OK);
}

// rid must decode to at least five bytes and serial to at least three, since the copies have fixed
// sizes.
void ContactFixture::addRevoked(const std::string& rid, u8 index, const std::string& serial) {
    RevocationListRec r{};
    std::memcpy(r.ucRID, fromHex(rid).data(), 5);
    r.ucIndex = index;
    std::memcpy(r.ucCertiSerial, fromHex(serial).data(), 3);
    ASSERT_EQ(SaveRevocationListRecFile(&r), EMV_STORE_OK);
}

void ContactFixture::insert(const std::string& profile, const std::string& extra, const simcards::KeyChainSpec& spec,
                            const std::vector<std::string>& blank) {
    // A profile without a line break is taken as a file name, anything else as the text itself.
    // The extra lines go last.
    const std::string text =
        (profile.find('\n') == std::string::npos ? simcards::readEmvProfile(profile) : profile) + "\n" + extra + "\n";
    chain = simcards::buildKeyChain(spec, text);
    // Blanking comes after the chain is built and before the card is made, so the card sees empty
    // values while the rest of the chain stays consistent.
    for (const auto& v : blank) chain.vars[v] = "";
    card = simcards::makeEmvCard(text, chain);
    _gtEmvCallback.EmvCbExchangeApdu = simcards::plug(simcards::Plug::kContact, card.get());
}

std::vector<std::string> ContactFixture::trace() const {
    std::vector<std::string> out;
    for (const auto& a : card->received) out.push_back(toHex(a));
    return out;
}

// Searches each command's hex separately, so a fragment cannot match across two commands. It must
// use the spacing of toHex, as in "00 B2 01". A card must have been inserted.
bool ContactFixture::sent(const std::string& fragment) const {
    for (const auto& a : trace()) {
        if (a.find(fragment) != std::string::npos) return true;
    }
    return false;
}

// Each step needs the state left by the one before, so the run ends at the first nonzero code. If
// sdkEmvAppInit returns -4, the result is {0, -4, 1, 1}.
Steps runToOda() {
    Steps s;
    if ((s.select = sdkEmvAppSelect(EMV_KERNEL_CONTACT)) != 0) return s;
    if ((s.init = sdkEmvAppInit()) != 0) return s;
    if ((s.read = sdkEmvReadAppData()) != 0) return s;
    s.oda = sdkEmvOfflineDataAuth();
    return s;
}
}  // namespace emvtest
