// The quick path of kernels 3 and 7: records with the expiry and exception-file checks, fDDA on the
// card's GPO signature, the CVM to apply, and the anti-tear record that lets a tap torn at the last
// record finish when the same card comes back.
#include <cstring>
#include <initializer_list>

#include "cmd/commands.h"
#include "contactless/cl.h"
#include "data/dict.h"
#include "data/params.h"
#include "data/tlv.h"
#include "nalvo/crypto.h"
#include "nalvo/debug.h"
#include "nalvo/emv_cmd.h"
#include "nalvo/emv_contactless.h"
#include "nalvo/emv_tlv.h"
#include "nalvo/errors.h"
#include "steps/afl.h"
#include "steps/oda.h"
#include "steps/static_data.h"

namespace {
// The length of a SHA-1 digest, the hash used in EMV signatures.
constexpr std::size_t kHashLen = 20;

// The interrupted transaction. Beside the card's decision it keeps what the fDDA signature was made
// over (9F37, 5F2A, 9F69) and the CID, so the restored transaction can be verified again.
struct FangbaRec {
    // 1 while the record holds a torn tap; the functions that use the record do nothing otherwise.
    u8 ucFanbaFlg;
    u8 ucPAN[10];
    u32 uiPanLen;
    u8 ucBalance[6];
    u8 ucCurrency[2];
    u8 ucAmount[6];
    u8 ucAip[2];
    u8 ucAfl[252];
    u32 uiAflLen;
    u8 ucAc[8];
    u8 ucATC[2];
    u8 ucIad[32];
    u32 uiIadLen;
    u8 ucTrack2[38];
    u32 uiTrack2Len;
    u8 ucPanSeq[1];
    u32 uiPanSeqLen;
    u8 ucSdad[248];
    u32 uiSdadLen;
    u8 ucCtq[2];
    u8 ucUn[4];
    u8 ucTransCurr[2];
    u8 ucCardAuth[16];
    u32 uiCardAuthLen;
    u8 ucCid;
};
// Outlives both reset functions, since the card comes back in a later presentation; only
// QPboc_ClearFangba empties it and only QPboc_SaveFangba fills it.
FangbaRec gFangba;
// Limits the exception-file search to once per transaction, though it is tried after each record.
bool gExceptionChecked = false;
// Cached row number of tag 9F51; negative until the lookup has succeeded.
s32 gCurrencyRow = -1;

std::size_t len(u8 row) { return dict::present(row) ? static_cast<std::size_t>(_gtDataDict[row].len) : 0; }
const u8* val(u8 row) { return dict::value(row); }

// Copies a row into a fixed field; a value that does not fit is not kept.
u32 keep(u8 row, u8* to, std::size_t cap) {
    const std::size_t n = len(row);
    // Returns 0 for an absent or oversized value and leaves the field as it was, which is zeros
    // because the record is cleared before it is filled.
    if (n == 0 || n > cap) return 0;
    std::memcpy(to, val(row), n);
    return static_cast<u32>(n);
}
void put(u8 row, const u8* from, u32 n) {
    // A saved length of 0 means the card never sent the value, so the row is left alone.
    if (n > 0) dict::store(row, from, n);
}

u8 currencyRow() {
    if (gCurrencyRow < 0) gCurrencyRow = dict::findRow(0x9F51);
    return static_cast<u8>(gCurrencyRow < 0 ? DRDOL_9F51 : gCurrencyRow);
}

s32 readOne(u8 sfiByte, u8 record, bool forAuth, bool lastOfAll) {
    u8 rec[EMV_CMD_BODY_MAX];
    u32 n = 0;
    const s32 r = afl::readRecord(sfiByte, record, lastOfAll, rec, &n);
    if (r != 0) return r;
    tlv::Header h{};
    // The record must be one 70 template that fills the answer exactly: a header of 2 bytes and a
    // length of 0x20 need n to be 34. Trailing bytes are refused.
    if (n == 0 || rec[0] != 0x70 || !tlv::decodeHeader(rec, n, &h) || h.headLen + h.len != n) return EMV_DATA_ERR;
    // For files 1 to 10 only the template's contents enter the signed data; above that the whole
    // record does, with tag and length, and it is not split into the dictionary. 0x58 is file 11.
    if ((sfiByte >> 3) > 10) {
        if (forAuth) oda::appendStatic(rec, n);
        return 0;
    }
    _gtDataDict[RECORD_TEMPLATE_70].len = 0;
    if (AllSeparateBER_TLV(rec, n) != EMV_TLV_OK) return EMV_DATA_ERR;
    if (forAuth) oda::appendStatic(rec + h.headLen, h.len);
    return 0;
}

// YYMMDD compared byte by byte; a year of 50 or more is a 19xx year and so long past.
s32 expiryCheck() {
    // A missing or short expiry date is not judged here and passes.
    if (len(EXP_DATE_5F24) < 3) return 0;
    const u8* e = val(EXP_DATE_5F24);
    // The last valid day still passes: on 25 03 31 a card with 25 03 31 is good, and on 25 04 01
    // it is expired.
    if (std::memcmp(_gtEmvTransParam.ucTransDate, e, 3) > 0 || e[0] >= 0x50) {
        emv::setTvr(emv::TVR_EXPIRED_APP);
        return EMV_APP_EXPIRED;
    }
    return 0;
}

s32 afterRecord() {
    if (!cl::quickKernel()) return 0;
    // The exception file comes first, so a listed card that is also expired is reported as listed.
    const s32 x = cl::exceptionCheck();
    if (x != 0) return x;
    return expiryCheck();
}

// byte counts from 0. A CTQ that is absent or not two bytes long reads as all bits clear.
bool ctq(u8 byte, u8 bit) { return len(CTQ_9F6C) == 2 && (val(CTQ_9F6C)[byte] & bit) != 0; }
}  // namespace

namespace cl {
void resetTransaction() {
    gExceptionChecked = false;
    resetPresentation();
}

void resetPresentation() { gShortCardData = false; }

s32 exceptionCheck() {
    // Before the PAN has been read the flag stays clear, so a later record can still start the
    // search.
    if (gExceptionChecked || !dict::present(PAN_5A)) return 0;
    gExceptionChecked = true;
    // A restored pass skips GET PROCESSING OPTIONS: a sequence number that came with it is the saved one.
    u8 seq = dict::firstByte(PAN_SEQ_5F34);
    if (!dict::present(PAN_SEQ_5F34) && gFangba.ucFanbaFlg == 1 && gFangba.uiPanSeqLen > 0) seq = gFangba.ucPanSeq[0];
    // A 0 from the callback means the card is on the list, and the tap is declined.
    if (_gtEmvCallback.EmvCbSearchExceptionList(val(PAN_5A), static_cast<u8>(len(PAN_5A)), seq) == 0) {
        _gucTransResult = 0x00;
        return EMV_EXCEPTION_FILE;
    }
    return 0;
}

s32 readAppData() {
    // A quick-path card that decided online or declined may send no AFL: nothing to read.
    if (!dict::present(AFL_94)) return quickKernel() ? 0 : EMV_DATA_ERR;
    // Only the quick kernels keep a tear record, and only when the terminal parameter turns it on.
    const bool tear = quickKernel() && _gtEmvTermParam.ucUseFangba == 1;
    const s32 read = afl::eachRecord(val(AFL_94), len(AFL_94), [tear](u8 sfi, u8 rec, bool forAuth, bool lastOfAll) {
        if (tear && lastOfAll) {
            // Done before the last record is read, because that read is where a tear leaves the
            // outcome open. With a record pending, this check always returns nonzero and ends the
            // walk, so QPboc_SaveFangba runs only for a fresh tap and cannot overwrite a pending
            // one.
            const s32 o = QPboc_FangbaEffect_ICCIsOrg2();
            if (o != 0) return o;
            const s32 s = QPboc_SaveFangba();
            if (s != 0) return s;
        }
        const s32 r = readOne(sfi, rec, forAuth, lastOfAll);
        if (r != 0) return r;
        return afterRecord();
    });
    if (read != 0) return read;
    // The AIP joins the signed data after all records, so this must wait until the walk is over.
    if (dict::present(SDA_TAG_LIST_9F4A) && dict::present(AIP_82)) oda::appendStatic(val(AIP_82), 2);
    TruncatePad(PAN_5A);
    return 0;
}

// Returns 0 when the signature holds, or else a number naming the step that failed. The order is
// key recovery, rules for 9F69, decryption, layout, then the hash; nothing from the signature is
// stored before the hash matches.
u8 fdda() {
    constexpr u8 kLenShort = 48, kBadFirst = 41, kOldVersion = 39, kNeeds9F69 = 40, kNoSdad = 3, kBadRec = 254,
                 kHashMismatch = 18, kBadTrailer = 19, kHashAlgo = 36;
    const u8 k = GetIccPK(nullptr, nullptr);
    if (k != 0) return k;
    const std::size_t authLen = len(CARD_AUTH_DATA_9F69);
    const bool hasVersion = len(APP_VER_ICC_9F08) == 2;
    const u16 version = hasVersion ? static_cast<u16>((val(APP_VER_ICC_9F08)[0] << 8) | val(APP_VER_ICC_9F08)[1]) : 0;
    if (authLen > 0) {
        // 9F69 must be longer than 7 bytes for the QPBOC kernel and longer than 4 for the others.
        if (authLen <= (kernel() == EMV_CL_KERNEL_QPBOC ? 7u : 4u)) return kLenShort;
        if (val(CARD_AUTH_DATA_9F69)[0] != 0x01) return kBadFirst;
        // For QPBOC, version 0030 and the presence of 9F69 go together: an older card must not
        // send it, and one from 0030 on must. A missing 9F08 counts as version 0.
        if (kernel() == EMV_CL_KERNEL_QPBOC && version < 0x0030) return kOldVersion;
    } else if (kernel() == EMV_CL_KERNEL_QPBOC && version >= 0x0030) {
        return kNeeds9F69;
    }
    const std::size_t keyLen = _gtIccPublicKey.usKeyBits / 8;
    const std::size_t n = len(SDAD_9F4B);
    // An RSA signature is as long as its key, so a 1024-bit key needs 128 bytes. At least 25 are
    // needed for the fixed bytes and the hash.
    if (n == 0 || n != keyLen || n < kHashLen + 5) return kNoSdad;
    // Static, as is the hash input below, so the function is not reentrant.
    static u8 rec[sizeof(EmvRsaPublicKey{}.aucModulus)];
    u32 got = 0;
    if (sdkEmvRSAPublicKeyDecrypt(rec, &got, val(SDAD_9F4B), static_cast<u32>(n), &_gtIccPublicKey) != 0 || got != n)
        return kBadRec;
    // 6A opens the recovered data, 05 marks signed dynamic data, 01 below names SHA-1 and BC
    // closes it.
    if (rec[0] != 0x6A || rec[1] != 0x05) return kBadRec;
    if (rec[n - 1] != 0xBC) return kBadTrailer;
    if (rec[2] != 0x01) return kHashAlgo;
    // The hash sits just before the trailer: with n at 128 it takes indexes 107 to 126.
    const std::size_t hashAt = n - kHashLen - 1;
    const u8* dd = nullptr;
    std::size_t ddLen = 0;
    if (!oda::dynamicData(rec, n, &dd, &ddLen)) return oda::kDynamicData;
    // Recovered data, then the unpredictable number and, with 9F69, amount, currency and 9F69.
    static u8 in[sizeof rec + 4 + 6 + 2 + 16];
    // Everything between the 6A and the hash is hashed: with n at 128 that is 106 bytes, indexes 1
    // to 106.
    std::size_t at = hashAt - 1;
    std::memcpy(in, rec + 1, at);
    std::memcpy(in + at, val(UN_9F37), 4);
    at += 4;
    if (authLen > 0) {
        // The order amount, currency, 9F69 is part of what the card signed; changing it would make
        // every such signature fail.
        std::memcpy(in + at, val(AMOUNT_AUTH_9F02), 6);
        at += 6;
        std::memcpy(in + at,
                    dict::present(TRANS_CURR_CODE_5F2A) ? val(TRANS_CURR_CODE_5F2A) : _gtEmvTermParam.ucTranCurrCode,
                    2);
        at += 2;
        std::memcpy(in + at, val(CARD_AUTH_DATA_9F69), authLen);
        at += authLen;
    }
    u8 digest[kHashLen];
    EmvHash(in, static_cast<u32>(at), digest);
    if (std::memcmp(digest, rec + hashAt, kHashLen) != 0) return kHashMismatch;
    // The first byte of the dynamic data is the length of the number that follows.
    if (oda::dynamicNumber(dd, ddLen)) dict::store(ICC_DYN_NUM_9F4C, dd + 1, dd[0]);
    return 0;
}

s32 offlineDataAuth() {
    if (!quickKernel()) return 0;
    if (!dict::present(AFL_94)) return 0;
    const s32 a = QPboc_CardAuth();
    // A failed signature is not an error of QPboc_CardAuth, which still returns 0 for it, so the
    // TVR bits have to be looked at too.
    if (a == 0 && !emv::testTvr(emv::TVR_ODA_NOT_PERFORMED) && !emv::testTvr(emv::TVR_DDA_FAILED)) {
        // A good signature confirms the card's own decision; it never upgrades a decline or an online
        // request into an offline approval.
        return 0;
    }
    const u8 said = _gucTransResult;
    // Declined unless the next test finds an online-capable reader and a card whose CTQ asks to go
    // online when authentication fails.
    _gucTransResult = 0x00;
    if (!onlineCapable() || !ctq(0, 0x20)) return EMV_AUTH_DECLINED;
    _gucTransResult = 0x80;
    (void)said;
    if ((ttq()[0] & 0x10) != 0 && ctq(0, 0x10)) return EMV_OTHER_INTERFACE;
    return 0;
}
}  // namespace cl

extern "C" {
s32 QPboc_CardAuth(void) {
    const u8 aip = dict::firstByte(AIP_82);
    // A Visa AIP of 00 00 offers no authentication, so none is tried and no TVR bit is set.
    if (cl::kernel() == EMV_CL_KERNEL_VISA && len(AIP_82) == 2 && val(AIP_82)[0] == 0 && val(AIP_82)[1] == 0) return 0;
    // Due when the card supports DDA, or when the reader's TTQ allows authentication for online
    // taps and the card has SDA or DDA.
    const bool due = (aip & 0x20) != 0 || ((cl::ttq()[0] & 0x01) != 0 && (aip & 0x60) != 0);
    if (!due) {
        emv::setTvr(emv::TVR_DDA_FAILED);
        return EMV_DATA_ERR;
    }
    const u8 r = cl::fdda();
    sdkPrintfDebug("fDDA=%u\n", r);
    emv::setTsi(emv::TSI_ODA_PERFORMED);
    // The failure number goes no further than the debug print; callers learn of it from the TVR
    // bit alone.
    if (r != 0) emv::setTvr(emv::TVR_DDA_FAILED);
    return 0;
}

// Besides naming the method, this may set _gucTransResult to 0x00, so a caller that writes a
// result afterwards would undo the decline.
s32 QPboc_GetCVMType(void) {
    if (cl::kernel() == EMV_CL_KERNEL_PAYPASS) {
        const u8 c = dict::firstByte(CVR_9F34);
        if (c == 0x3F) return EMV_CL_CVM_NONE;
        // The mask drops the bit that tells whether to go on to the next rule, so 0x42 and 0x02
        // are both online PIN, and 0x5E is a signature.
        if ((c & 0x3F) == 0x02) return EMV_CL_CVM_ONLINE_PIN;
        if ((c & 0x3F) == 0x1E) return EMV_CL_CVM_SIGNATURE;
        return EMV_CL_CVM_NONE;
    }
    const u8* t = cl::ttq();
    const bool hasCtq = len(CTQ_9F6C) == 2;
    const bool cvmAsked = (t[1] & 0x40) != 0;
    // Without the reader's bit for verification on the cardholder's device, only PIN and signature
    // are considered. If the card sent no CTQ, the reader's own request decides on the signature.
    if ((t[2] & 0x40) == 0) {
        if ((t[0] & 0x04) != 0 && ctq(0, 0x80)) return EMV_CL_CVM_ONLINE_PIN;
        if ((t[0] & 0x02) != 0) return (hasCtq ? ctq(0, 0x40) : cvmAsked) ? EMV_CL_CVM_SIGNATURE : EMV_CL_CVM_NONE;
        return EMV_CL_CVM_NONE;
    }
    if (hasCtq) {
        if (ctq(0, 0x80) && (t[0] & 0x04) != 0) return EMV_CL_CVM_ONLINE_PIN;
        // The card says the holder was verified on the device. That claim has to be backed by
        // other card data, or the tap is declined.
        if (ctq(1, 0x80)) {
            bool ok = false;
            if (dict::present(CARD_AUTH_DATA_9F69)) {
                // Bytes 6 and 7 must be there before they are compared.
                if (len(CARD_AUTH_DATA_9F69) < 7) {
                    cl::gShortCardData = true;
                } else {
                    // Bytes 6 and 7 of 9F69 repeat the CTQ; since 9F69 is covered by the fDDA
                    // hash, an altered CTQ does not match.
                    ok = std::memcmp(val(CARD_AUTH_DATA_9F69) + 5, val(CTQ_9F6C), 2) == 0;
                }
            } else if (len(IAD_9F10) < 5) {
                cl::gShortCardData = true;
            } else {
                // Without 9F69 the proof is in byte 5 of the issuer data, where the two bits under
                // 0x30 must read 0x20: 0xA0 passes, 0x30 does not.
                ok = ((val(IAD_9F10)[4] & 0x30) == 0x20);
            }
            if (!ok) _gucTransResult = 0x00;
            return EMV_CL_CVM_NONE;
        }
        if (ctq(0, 0x40)) return EMV_CL_CVM_SIGNATURE;
        // The reader needs a verification and the card's CTQ offers none it can use.
        if (cvmAsked) _gucTransResult = 0x00;
        return EMV_CL_CVM_NONE;
    }
    if (cvmAsked) {
        // With no CTQ the reader chooses by itself, signature before online PIN, and declines if
        // it has neither.
        if ((t[0] & 0x02) != 0) return EMV_CL_CVM_SIGNATURE;
        if ((t[0] & 0x04) != 0) return EMV_CL_CVM_ONLINE_PIN;
        _gucTransResult = 0x00;
    }
    return EMV_CL_CVM_NONE;
}

s32 sdkEmvQGetCVMType(void) { return QPboc_GetCVMType(); }

s32 QPboc_SaveFangba(void) {
    FangbaRec& f = gFangba;
    u8 balance[6] = {};
    // The balance is asked for only when the card has not sent it already. It is fetched before
    // the record is cleared, so a failure here leaves an earlier record whole.
    if (len(AVAIL_OFFLINE_AMT_9F5D) != 6) {
        const s32 g = EmvGetData(0x9F, 0x5D, nullptr, nullptr, nullptr);
        if (g != 0) return g;
        if (len(AVAIL_OFFLINE_AMT_9F5D) != 6) return EMV_DATA_ERR;
    }
    std::memcpy(balance, val(AVAIL_OFFLINE_AMT_9F5D), 6);
    std::memset(&f, 0, sizeof f);
    f.uiPanLen = keep(PAN_5A, f.ucPAN, sizeof f.ucPAN);
    std::memcpy(f.ucBalance, balance, 6);
    keep(currencyRow(), f.ucCurrency, sizeof f.ucCurrency);
    keep(AMOUNT_AUTH_9F02, f.ucAmount, sizeof f.ucAmount);
    keep(AIP_82, f.ucAip, sizeof f.ucAip);
    f.uiAflLen = keep(AFL_94, f.ucAfl, sizeof f.ucAfl);
    keep(AC_9F26, f.ucAc, sizeof f.ucAc);
    keep(ATC_9F36, f.ucATC, sizeof f.ucATC);
    f.uiIadLen = keep(IAD_9F10, f.ucIad, sizeof f.ucIad);
    f.uiTrack2Len = keep(TRACK2_EQU_57, f.ucTrack2, sizeof f.ucTrack2);
    f.uiPanSeqLen = keep(PAN_SEQ_5F34, f.ucPanSeq, sizeof f.ucPanSeq);
    f.uiSdadLen = keep(SDAD_9F4B, f.ucSdad, sizeof f.ucSdad);
    keep(CTQ_9F6C, f.ucCtq, sizeof f.ucCtq);
    keep(UN_9F37, f.ucUn, sizeof f.ucUn);
    keep(TRANS_CURR_CODE_5F2A, f.ucTransCurr, sizeof f.ucTransCurr);
    f.uiCardAuthLen = keep(CARD_AUTH_DATA_9F69, f.ucCardAuth, sizeof f.ucCardAuth);
    f.ucCid = dict::firstByte(CID_9F27);
    // Set last, once all fields are filled, because the flag is what makes the record count.
    f.ucFanbaFlg = 1;
    return 0;
}

// Puts the saved decision back into the dictionary as if the card had just sent it. 9F37, 5F2A,
// the amount and 9F69 must be the old ones, since the saved signature was made over them and fdda
// hashes them again.
s32 QPboc_SetFangbaIntoEmvCore(void) {
    const FangbaRec& f = gFangba;
    if (f.ucFanbaFlg != 1) return 0;
    put(PAN_5A, f.ucPAN, f.uiPanLen);
    dict::store(AVAIL_OFFLINE_AMT_9F5D, f.ucBalance, 6);
    put(currencyRow(), f.ucCurrency, 2);
    dict::store(AMOUNT_AUTH_9F02, f.ucAmount, 6);
    dict::store(AIP_82, f.ucAip, 2);
    put(AFL_94, f.ucAfl, f.uiAflLen);
    dict::store(AC_9F26, f.ucAc, 8);
    dict::store(ATC_9F36, f.ucATC, 2);
    put(IAD_9F10, f.ucIad, f.uiIadLen);
    put(TRACK2_EQU_57, f.ucTrack2, f.uiTrack2Len);
    put(PAN_SEQ_5F34, f.ucPanSeq, f.uiPanSeqLen);
    put(SDAD_9F4B, f.ucSdad, f.uiSdadLen);
    dict::store(CTQ_9F6C, f.ucCtq, 2);
    dict::store(UN_9F37, f.ucUn, 4);
    dict::store(TRANS_CURR_CODE_5F2A, f.ucTransCurr, 2);
    put(CARD_AUTH_DATA_9F69, f.ucCardAuth, f.uiCardAuthLen);
    dict::store(CID_9F27, &f.ucCid, 1);
    return 0;
}

s32 QPboc_ClearFangba(void) {
    std::memset(&gFangba, 0, sizeof gFangba);
    return 0;
}

u8 QPboc_FangbaFlag(void) { return gFangba.ucFanbaFlg; }

// First test of the returning card: its transaction counter must still be the saved one, since
// another card or a newer transaction shows a different value. On success the saved AFL is
// restored so that the records can be read again.
s32 QPboc_FangbaEffect_ICCIsOrg1(void) {
    if (gFangba.ucFanbaFlg != 1) return 0;
    // Emptied so that only a counter read from this card can match.
    _gtDataDict[ATC_9F36].len = 0;
    const s32 g = EmvGetData(0x9F, 0x36, nullptr, nullptr, nullptr);
    if (g != 0 || len(ATC_9F36) != 2 || std::memcmp(val(ATC_9F36), gFangba.ucATC, 2) != 0) return EMV_TEAR_OTHER_CARD;
    put(AFL_94, gFangba.ucAfl, gFangba.uiAflLen);
    return 0;
}

// Second test, run before the last record. It compares the PAN, then the balance: the same six
// bytes as saved give EMV_TEAR_DONE, any other value or length EMV_TEAR_NOT_DONE.
s32 QPboc_FangbaEffect_ICCIsOrg2(void) {
    if (gFangba.ucFanbaFlg != 1) return 0;
    if (len(PAN_5A) < gFangba.uiPanLen || std::memcmp(val(PAN_5A), gFangba.ucPAN, gFangba.uiPanLen) != 0)
        return EMV_TEAR_OTHER_CARD;
    // QPboc_SetFangbaIntoEmvCore writes the saved balance into this row, and left there it could
    // be compared with itself.
    _gtDataDict[AVAIL_OFFLINE_AMT_9F5D].len = 0;
    const s32 g = EmvGetData(0x9F, 0x5D, nullptr, nullptr, nullptr);
    if (g != 0) return g;
    if (len(AVAIL_OFFLINE_AMT_9F5D) == 6 && std::memcmp(val(AVAIL_OFFLINE_AMT_9F5D), gFangba.ucBalance, 6) == 0)
        return EMV_TEAR_DONE;
    return EMV_TEAR_NOT_DONE;
}
}
