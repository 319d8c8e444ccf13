// Cardholder verification (EMV Book 3, 10.5): the CVM list walk, its conditions, offline PIN through
// VERIFY (plaintext and enciphered), online PIN, signature, no CVM and the cardholder ID check.
#include <cstring>
#include <initializer_list>

#include "cmd/apdu.h"
#include "common/crypto/wipe.h"
#include "data/dict.h"
#include "data/params.h"
#include "nalvo/crypto.h"
#include "nalvo/emv_cmd.h"
#include "nalvo/emv_trans.h"
#include "nalvo/errors.h"
#include "steps/decide.h"
#include "steps/oda.h"
#include "steps/select.h"

u8 _gucPINEnter = 0;

namespace {
using namespace decide;

// Cardholder hints (GBK): PIN incorrect, last chance, PIN correct.
const char kPinWrong[] = "\xC3\xDC\xC2\xEB\xB2\xBB\xB6\xD4";
const char kLastChance[] = "\xD7\xEE\xBA\xF3\xD2\xBB\xB4\xCE\xBB\xFA\xBB\xE1";
const char kPinRight[] = "\xC3\xDC\xC2\xEB\xD5\xFD\xC8\xB7";

constexpr u8 kCapPlainPin = 0x80, kCapOnlinePin = 0x40, kCapSignature = 0x20, kCapEncPin = 0x10, kCapNoCvm = 0x08,
             kCapCertId = 0x01;
constexpr u8 kApplyNext = 0x40;
constexpr u8 kResultFailed = 0x01, kResultOk = 0x02;
// A card answering 63 Cx forever must not keep the cardholder at the PIN pad.
constexpr int kPinRoundsMax = 16;

u8 capa() { return _gtEmvTermParam.ucTermCapa[1]; }
// All the bits asked for must be set, so PIN with signature needs both: 0xA0 passes for method
// 0x03, 0x80 alone does not.
bool has(u8 bits) { return (capa() & bits) == bits; }
u32 be32(const u8* p) { return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | p[3]; }
// Reads at most three bytes, high byte first: 01 00 01 gives 65537. An empty row gives 0, which
// encipherKey refuses.
u32 expOf(u8 row) {
    u32 e = 0;
    for (s32 i = 0; i < _gtDataDict[row].len && i < 3; ++i) e = (e << 8) | dict::value(row)[i];
    return e;
}

// Answers condition 0x03 of CheckCVMCondition; perform makes its own capability checks. Method
// 0x00 counts as supported so that a rule which fails verification on purpose can take effect.
bool methodSupported(u8 method) {
    switch (method) {
        case 0x00:
            return true;
        case 0x01:
            return has(kCapPlainPin);
        case 0x02:
            return has(kCapOnlinePin) && _gtEmvAppListSelected.ucOnlinePINFlag != 0;
        case 0x03:
            return has(kCapPlainPin | kCapSignature);
        case 0x04:
            return has(kCapEncPin);
        case 0x05:
            return has(kCapEncPin | kCapSignature);
        case 0x1E:
            return has(kCapSignature);
        case 0x1F:
            return has(kCapNoCvm);
        case 0x20:
            return has(kCapCertId);
        default:
            return false;
    }
}

bool oneOf(u8 v, u8 a, u8 b, u8 c) { return v == a || v == b || v == c; }

// The PIN callback gave no PIN: the pad is down, the cardholder bypassed, or the host failed.
u8 pinNotTaken(s32 r) {
    // kPinFailed and kPinNotEntered let the CVM list decide what comes next, while kPinError stops
    // the whole verification.
    if (r == EMV_NO_PINPAD) {
        emv::setTvr(emv::TVR_PIN_PAD_MISSING);
        return kPinFailed;
    }
    if (r == EMV_PIN_BYPASS) {
        emv::setTvr(emv::TVR_PIN_NOT_ENTERED);
        return kPinNotEntered;
    }
    return kPinError;
}

enum class Outcome : u8 { Success, Failed, NotPerformed, Abort };

// Offline PIN result as a CVM outcome.
Outcome offlinePin(u8 kind) {
    const u8 r = _OfflinePINProcessing(kind);
    if (r == kPinOk) return Outcome::Success;
    if (r == kPinUnsupported) return Outcome::NotPerformed;
    if (r == kPinError) return Outcome::Abort;
    // _gucPINEnter is 1 once a PIN was taken, so a try counter at zero or an early bypass brings
    // no hint about a wrong PIN.
    if (_gucPINEnter != 0) sel::showHint(kPinWrong);
    return Outcome::Failed;
}

Outcome signature() {
    if (!has(kCapSignature)) return Outcome::NotPerformed;
    // Result 0x00 means unknown, since the terminal cannot judge a signature. After a PIN with
    // signature it replaces the kResultOk the PIN had left.
    cvmResults()[2] = 0x00;
    return Outcome::Success;
}

Outcome perform(u8 method) {
    switch (method) {
        case 0x00:
            return Outcome::Failed;
        case 0x01:
        case 0x04:
            return offlinePin(method == 0x01 ? 1 : 2);
        case 0x03:
        case 0x05: {
            const Outcome pin = offlinePin(method == 0x03 ? 1 : 2);
            return pin == Outcome::Success ? signature() : pin;
        }
        case 0x02: {
            const u8 r = OnlinePINProcessing(0);
            if (r == kPinOk) return Outcome::Success;
            if (r == kPinUnsupported) return Outcome::NotPerformed;
            if (r == kPinError) return Outcome::Abort;
            // Bypassed, or the PIN pad is down: the method failed and the rule's bit 40 decides.
            return Outcome::Failed;
        }
        case 0x1E:
            return signature();
        case 0x1F:
            if (has(kCapNoCvm)) {
                cvmResults()[2] = kResultOk;
                return Outcome::Success;
            }
            cvmResults()[2] = kResultFailed;
            return Outcome::NotPerformed;
        case 0x20:
            if (_gtEmvCallback.EmvCbCertVerify() == 0) {
                cvmResults()[2] = kResultOk;
                return Outcome::Success;
            }
            return Outcome::Failed;
        default:
            emv::setTvr(emv::TVR_UNRECOGNISED_CVM);
            return Outcome::NotPerformed;
    }
}

void recordRule(const u8* rule) {
    u8* cvr = cvmResults();
    cvr[0] = rule[0];
    cvr[1] = rule[1];
    // Keeps the 0x00 or kResultOk a method has left and turns other values into failed.
    if (cvr[2] != 0x00 && cvr[2] != kResultOk) cvr[2] = kResultFailed;
}

// The PIN key the card names for enciphered PIN: its own PIN key when it has one, else its ICC key.
u8 encipherKey(EmvRsaPublicKey* key) {
    const bool pinKey = dict::present(ISSUER_PK_EXP_9F32) && dict::present(ISSUER_PK_CERT_90) &&
                        dict::present(CAPK_INDEX_ICC_8F) && dict::present(ICC_PIN_PK_CERT_9F2D) &&
                        dict::present(ICC_PIN_PK_EXP_9F2E);
    if (pinKey) {
        for (u8 row : {ISSUER_PK_EXP_9F32, ICC_PIN_PK_EXP_9F2E}) {
            const u32 e = expOf(row);
            if (e != 3 && e != 65537) return kPinBadKey;
        }
        const u8 r = GetIccPINPK(nullptr, nullptr);
        if (r != 0) return r == oda::kRevoked ? kPinRevoked : r;
        *key = _gtIccPinKey;
        return 0;
    }
    // A key that data authentication already recovered is used again; zero key bits mean the
    // certificate chain still has to be worked through.
    if (_gtIccPublicKey.usKeyBits == 0) {
        const u8 r = GetIccPK(nullptr, nullptr);
        if (r != 0) return r == oda::kRevoked ? kPinRevoked : r;
    }
    *key = _gtIccPublicKey;
    return 0;
}
}  // namespace

namespace decide {
void reset() {
    _gucPINEnter = 0;
    // The whole capacity is wiped, not just the stored length, so no PIN bytes remain behind a
    // shorter value.
    crypto::wipe(_gtDataDict[PIN_DATA_99].pContent, dict::capacity(PIN_DATA_99));
    _gtDataDict[PIN_DATA_99].len = 0;
}
}  // namespace decide

extern "C" {
// Gives 0 when the rule's condition holds and 1 when it does not, which includes condition codes
// it does not know.
u8 CheckCVMCondition(const u8* pucRule, u32 uiAmountX, u32 uiAmountY) {
    const u8 type = _gtEmvTransParam.ucTransType, term = _gtEmvTermParam.ucTermType;
    const bool cashLike = oneOf(type, 0x01, 0x09, 0x12);
    switch (pucRule[1]) {
        case 0x00:
            return 0;
        case 0x01:
            return cashLike && oneOf(term, 0x14, 0x15, 0x16) ? 0 : 1;
        case 0x02:
            return type != 0x01 && type != 0x09 ? 0 : 1;
        case 0x03:
            return methodSupported(pucRule[0] & 0x3F) ? 0 : 1;
        case 0x04:
        case 0x05:
            return cashLike && oneOf(term, 0x11, 0x12, 0x13) ? 0 : 1;
        case 0x06:
        case 0x07:
        case 0x08:
        case 0x09: {
            // X and Y are stated in the application currency, so without that currency or with a
            // different one the amounts are not compared.
            if (!dict::present(APP_CURR_CODE_9F42) ||
                std::memcmp(_gtEmvTermParam.ucTranCurrCode, dict::value(APP_CURR_CODE_9F42), 2) != 0)
                return 1;
            const u64 amount = transactionTotal();
            const u64 limit = pucRule[1] <= 0x07 ? uiAmountX : uiAmountY;
            // With X at 5000, condition 0x06 holds for 4999 and 0x07 for 5001; a total of exactly
            // 5000 meets neither.
            const bool under = pucRule[1] == 0x06 || pucRule[1] == 0x08;
            return (under ? amount < limit : amount > limit) ? 0 : 1;
        }
        default:
            return 1;
    }
}

u8 OnlinePINProcessing(u8 ucFlag) {
    // Failure is recorded first so that an early return leaves it in place; a stored PIN changes
    // it to 0x00, because its check happens at the issuer.
    cvmResults()[2] = kResultFailed;
    if (!has(kCapOnlinePin)) {
        emv::setTvr(emv::TVR_PIN_PAD_MISSING);
        return kPinUnsupported;
    }
    // While the TVR says that PIN entry was bypassed, the cardholder is not asked again.
    if (emv::testTvr(emv::TVR_PIN_NOT_ENTERED)) return kPinNotEntered;
    u8 block[8] = {};
    const s32 r = _gtEmvCallback.EmvCbInputPIN(0, nullptr, nullptr, block);
    if (r != 0) {
        crypto::wipe(block, sizeof block);
        return pinNotTaken(r);
    }
    if (ucFlag == 0) emv::setTvr(emv::TVR_ONLINE_PIN_ENTERED);
    cvmResults()[2] = 0x00;
    dict::store(PIN_DATA_99, block, sizeof block);
    crypto::wipe(block, sizeof block);
    return kPinOk;
}

u8 _OfflinePINProcessing(u8 ucKind) {
    cvmResults()[2] = kResultFailed;
    _gucPINEnter = 0;
    if (!has(ucKind == 1 ? kCapPlainPin : kCapEncPin)) {
        emv::setTvr(emv::TVR_PIN_PAD_MISSING);
        return kPinUnsupported;
    }
    // The counter is asked from the card when no record gave it. Without one the PIN entry still
    // goes ahead; a known zero stops it before the cardholder is asked.
    if (!dict::present(PIN_TRY_COUNTER_9F17)) EmvGetData(0x9F, 0x17, nullptr, nullptr, nullptr);
    if (dict::present(PIN_TRY_COUNTER_9F17) && dict::value(PIN_TRY_COUNTER_9F17)[0] == 0) {
        emv::setTvr(emv::TVR_PIN_TRY_LIMIT_EXCEEDED);
        return kPinNotEntered;
    }
    EmvRsaPublicKey key{};
    if (ucKind == 2) {
        const u8 k = encipherKey(&key);
        if (k != 0) return k;
    }
    // The enciphered PIN block is as long as the key: 1024 bits make a 128-byte VERIFY. A
    // plaintext PIN leaves the key at zero and sends 8 bytes.
    const u32 keyBytes = key.usKeyBits / 8u;
    for (int round = 0; round < kPinRoundsMax; ++round) {
        // Each round of the enciphered kind fetches a new challenge, since the PIN block is bound
        // to the number the card last gave out.
        u8 challenge[EMV_CMD_BODY_MAX] = {};
        if (ucKind == 2) {
            u32 n = 0;
            if (EMVGetChallenge(&n, challenge, nullptr) != 0) return kPinNoChallenge;
            if (n != 8) return kPinNotEntered;
        }
        // Sized for the largest modulus because, for the enciphered kind, the callback returns the
        // finished block here and not the digits.
        u8 pin[sizeof key.aucModulus] = {};
        const s32 r =
            _gtEmvCallback.EmvCbInputPIN(ucKind, ucKind == 2 ? challenge : nullptr, ucKind == 2 ? &key : nullptr, pin);
        if (r != 0) {
            crypto::wipe(pin, sizeof pin);
            return pinNotTaken(r);
        }
        _gucPINEnter = 1;
        u8 sw[2] = {};
        const s32 v = EMVVerify(ucKind == 1 ? 0x80 : 0x88, pin, ucKind == 1 ? 8u : keyBytes, sw);
        // Wiped straight after VERIFY, ahead of the status checks, so the returns below leave no
        // copy of the PIN in this buffer.
        crypto::wipe(pin, sizeof pin);
        if (v != 0) return kPinError;
        const u16 s = static_cast<u16>((sw[0] << 8) | sw[1]);
        if (s == 0x6983 || s == 0x6984 || s == 0x63C0) {
            emv::setTvr(emv::TVR_PIN_TRY_LIMIT_EXCEEDED);
            return kPinFailed;
        }
        // The low digit holds the tries left: 63C2 asks again, 63C1 adds the last chance hint, and
        // 63C0 was already taken above as blocked.
        if ((s & 0xFFF0) == 0x63C0) {
            sel::showHint(kPinWrong);
            if ((s & 0x0F) == 1) sel::showHint(kLastChance);
            continue;
        }
        if (s == 0x9000) {
            cvmResults()[2] = kResultOk;
            sel::showHint(kPinRight);
            return kPinOk;
        }
        return kPinError;
    }
    return kPinFailed;
}

s32 _CardholderVerification(void) {
    u8* cvr = cvmResults();
    _gtDataDict[CVR_9F34].len = 3;
    const bool cvmSupported = dict::present(AIP_82) && (dict::value(AIP_82)[0] & 0x10) != 0;
    if (!cvmSupported || (_gtEmvTransParam.ucOption & 0x01) != 0) {
        std::memcpy(cvr, "\x3F\x00\x00", 3);
        return 0;
    }
    const s32 len = _gtDataDict[CVM_LIST_8E].len;
    // Eight bytes hold amounts X and Y and no rule, so such a list counts as missing data, like an
    // empty one.
    if (len == 0 || len == 8) {
        emv::setTvr(emv::TVR_ICC_DATA_MISSING);
        cvr[0] = 0x3F;
        return 0;
    }
    // A list too short for its amounts is as malformed as one with half a rule.
    if (len < 8 || len % 2 != 0) return EMV_DATA_ERR;
    emv::setTsi(emv::TSI_CVM_PERFORMED);
    const u8* list = dict::value(CVM_LIST_8E);
    const u32 x = be32(list), y = be32(list + 4);
    // Each rule takes two bytes after the two amounts: a list of 14 bytes holds 3 rules.
    const s32 rules = (len - 8) / 2;
    for (s32 i = 0; i < rules; ++i) {
        const u8* rule = list + 8 + 2 * i;
        const bool last = i == rules - 1;
        const u8 method = rule[0] & 0x3F;
        if (CheckCVMCondition(rule, x, y) != 0) {
            // An unmet condition passes to the next rule whatever bit 40 says; if this was the
            // last rule, the loop ends with verification failed.
            cvr[0] = 0x3F;
            cvr[2] = kResultFailed;
            if (last) emv::setTvr(emv::TVR_CVM_NOT_SUCCESSFUL);
            continue;
        }
        // Set before the method runs, so a method that writes no result, such as a failed
        // certificate check, reads as failed.
        cvr[2] = kResultFailed;
        const Outcome o = perform(method);
        if (o == Outcome::Abort) return EMV_PIN_ERR;
        if (o == Outcome::Success) {
            recordRule(rule);
            return 0;
        }
        if (o == Outcome::Failed) {
            recordRule(rule);
            // Rule byte 0x42 moves on to the next rule after a failure, 0x02 does not. Method 0x00
            // ends the walk even with bit 40 set.
            if ((rule[0] & kApplyNext) != 0 && !last && method != 0x00) continue;
            emv::setTvr(emv::TVR_CVM_NOT_SUCCESSFUL);
            return 0;
        }
        // A method that was not performed leaves 3F as the CVM code, while a failed one keeps its
        // rule in the result.
        cvr[0] = 0x3F;
        if (last) {
            cvr[2] = kResultFailed;
            emv::setTvr(emv::TVR_CVM_NOT_SUCCESSFUL);
            return 0;
        }
        if ((rule[0] & kApplyNext) != 0) continue;
        emv::setTvr(emv::TVR_CVM_NOT_SUCCESSFUL);
        return 0;
    }
    return 0;
}

s32 sdkEmvCardholderVerification(void) { return _CardholderVerification(); }
}
