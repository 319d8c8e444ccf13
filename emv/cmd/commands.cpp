// One function per card command: build, send through slot 5, check the status word and the response
// template, store the objects. Lengths the card controls are checked before any copy.
#include "cmd/commands.h"

#include <cstring>
#include <initializer_list>

#include "cmd/apdu.h"
#include "data/dict.h"
#include "data/dol.h"
#include "data/params.h"
#include "data/tlv.h"
#include "nalvo/debug.h"
#include "nalvo/emv_cmd.h"

// Turns card commands into APDUs and their answers into dictionary objects and a result code. The
// larger commands clear the rows they expect to fill, send, copy the raw answer to the caller,
// judge the status word, unpack the template and then check that the mandatory objects arrived.
// The caller can therefore hold a body and status word even when an error is returned. The
// dictionary links the commands: the AIP stored after GET PROCESSING OPTIONS helps decide whether
// GENERATE AC asks for CDA. GENERATE AC also refreshes the balance kept here.
u8 _gucBalance[6] = {cmd::kBalanceAbsent};
u8 _gucIsReadTransLog;

namespace cmd {
void markBalanceAbsent() {
    // Wipes the old digits as well, so that nothing of an earlier balance remains behind the
    // marker in byte 0.
    std::memset(_gucBalance, 0, sizeof _gucBalance);
    _gucBalance[0] = kBalanceAbsent;
}
}  // namespace cmd

namespace {
using cmd::Answer;
using cmd::Apdu;

constexpr u16 kSwOk = 0x9000;
constexpr u16 kSwBlocked = 0x6283;
constexpr u16 kSwNotFound = 0x6A82;
constexpr u16 kSwNotSatisfied = 0x6985;
constexpr u16 kSwNoRecord = 0x6A83;
constexpr u8 kTplFci = 0x6F;
constexpr u8 kTplFormat1 = 0x80;
constexpr u8 kTplFormat2 = 0x77;
constexpr u8 kTplRecord = 0x70;
constexpr u8 kAipCda = 0x01;
constexpr u8 kTermCapaCda = 0x08;
constexpr u8 kP1Cda = 0x10;
constexpr u8 kCidTypeMask = 0xC0;
constexpr u8 kAac = 0x00, kTc = 0x40, kArqc = 0x80, kRfu = 0xC0;
constexpr u8 kKernelPayPass = 2;
constexpr u8 kKernelContact = 0;
constexpr std::size_t kAipLen = 2;
constexpr std::size_t kAflEntry = 4;
constexpr std::size_t kGacFixed = 11;  // CID, ATC, cryptogram

void clearRows(std::initializer_list<u8> rows) {
    for (u8 r : rows) _gtDataDict[r].len = 0;
}

// Presence is tested first, because a cleared row keeps its old content bytes and only loses its
// length.
bool aipCda() { return dict::present(AIP_82) && (dict::value(AIP_82)[0] & kAipCda) != 0; }
bool termCda() { return (_gtEmvTermParam.ucTermCapa[2] & kTermCapaCda) != 0; }

// A header that decodes and whose value ends exactly at end.
bool exactTemplate(const u8* p, std::size_t len, tlv::Header* h) {
    return tlv::decodeHeader(p, len, h) && h->tag != 0 && h->headLen + h->len == len;
}

u8 storeSplit(const u8* v, std::size_t len) {
    if (!dict::store(AIP_82, v, kAipLen)) return EMV_CMD_MISSING;
    if (!dict::store(AFL_94, v + kAipLen, len - kAipLen)) return EMV_CMD_GPO_FORMAT1;
    return EMV_CMD_OK;
}

// A format 1 GPO value: AIP, then whole four-byte AFL entries.
u8 splitGpo(const u8* v, std::size_t len) {
    // Guarantees the three bytes that the next test reads. That test precedes the format check so
    // that a value starting with three zeros is reported as empty and not as malformed.
    if (len < 3) return EMV_CMD_MISSING;
    if (v[0] == 0 && v[1] == 0 && v[2] == 0) return EMV_CMD_EMPTY;
    // Six bytes hold the AIP and one AFL entry, ten hold two entries; nine leave seven for the AFL
    // and are refused.
    if (len < kAipLen + kAflEntry || (len - kAipLen) % kAflEntry != 0) return EMV_CMD_GPO_FORMAT1;
    return storeSplit(v, len);
}

// Data, Le 00, send and hand the answer to the caller's outputs.
bool sendWithLe(Apdu& a, const u8* data, u32 len, Answer* r, u32* bodyLen, u8* body, u8* sw) {
    // The result can be ignored: refused data marks the APDU as unusable, and transceive then
    // returns false.
    a.data(data, len);
    a.le();
    if (!cmd::transceive(a, r)) return false;
    cmd::deliver(*r, bodyLen, body, sw);
    return true;
}

// Returns -1 when no usable answer came and -4 for a status word other than 9000. In the second
// case the outputs are already filled.
s32 simple(const Apdu& a, u32* len, u8* body, u8* sw) {
    Answer r;
    if (!cmd::transceive(a, &r)) return -1;
    cmd::deliver(r, len, body, sw);
    return r.sw() == kSwOk ? 0 : -4;
}

// Any status word counts as success here, so the caller has to read sw to learn whether the card
// carried out the command.
u8 anySw(const Apdu& a, u8* sw) {
    Answer r;
    if (!cmd::transceive(a, &r)) return EMV_CMD_EXCHANGE;
    cmd::deliver(r, nullptr, nullptr, sw);
    return EMV_CMD_OK;
}

// The EC balance a purchase-type GENERATE AC leaves in the issuer's scripts: the first command of a 72
// template that is a PUT DATA of 9F79, its P1 P2 Lc data read as that object (a MAC may follow the
// balance). The row holds whole 72 templates, each with its header.
bool balanceFromScript() {
    if (!dict::present(ISSUER_SCRIPT2_72)) return false;
    constexpr std::size_t kHead = 5;  // CLA INS P1 P2 Lc
    bool seen = false, found = false;
    tlv::walk(dict::value(ISSUER_SCRIPT2_72), static_cast<std::size_t>(_gtDataDict[ISSUER_SCRIPT2_72].len),
              [&](const tlv::Header& t, const u8* tv) {
                  if (t.tag != 0x72) return true;
                  tlv::walk(tv, t.len, [&](const tlv::Header& h, const u8* v) {
                      if (h.tag != 0x86 || h.len < kHead || v[1] != 0xDA || v[2] != 0x9F || v[3] != 0x79) return true;
                      seen = true;
                      const std::size_t lc = v[4];
                      if (lc >= sizeof _gucBalance && lc <= h.len - kHead) {
                          std::memcpy(_gucBalance, v + kHead, sizeof _gucBalance);
                          found = true;
                      }
                      return false;
                  });
                  return !seen;
              });
    return found;
}

void ecBalance(bool format1, const u8* t, std::size_t tLen) {
    // Both formats take the same five bytes of the issuer application data. In format 1, a
    // two-byte template header and the 11 fixed bytes put its start at offset 13, so its byte 11
    // lies at 13 + 11 = 24, and 24 + 5 gives the minimum of 29.
    constexpr std::size_t kF1From = 24, kF1Min = 29, kIadFrom = 11, kF2Min = 100;
    const u8 type = _gtEmvTransParam.ucTransType;
    if (_gtEmvTransParam.ucEcTerminalSupportIndicator != 1) {
        // Without the terminal's EC indicator, only these three transaction types may take a
        // balance, and only from the issuer script.
        if ((type == 0x60 || type == 0x62 || type == 0x63) && balanceFromScript()) return;
        cmd::markBalanceAbsent();
        return;
    }
    // For the other kernels, _gucBalance keeps whatever it held before.
    if (_gtEmvTransParam.ucTransKernalType != kKernelContact) return;
    // Byte 0 stays zero in place of the marker, and the five balance bytes follow it.
    std::memset(_gucBalance, 0, sizeof _gucBalance);
    if (format1 && tLen >= kF1Min) {
        std::memcpy(_gucBalance + 1, t + kF1From, 5);
    } else if (!format1 && tLen > kF2Min && _gtDataDict[IAD_9F10].len >= static_cast<s32>(kIadFrom + 5)) {
        std::memcpy(_gucBalance + 1, dict::value(IAD_9F10) + kIadFrom, 5);
    } else {
        cmd::markBalanceAbsent();
    }
}
}  // namespace

extern "C" {
u8 EmvSelect(u8 ucP1, u8 ucP2, const u8* pucName, u8 ucNameLen, u32* puiBodyLen, u8* pucBody, u8* pucSw) {
    // Cleared before sending, so that a failed or shorter answer cannot leave objects of the
    // previously selected application looking present.
    clearRows({FCI_TEMPLATE_6F, DF_NAME_84, DDF_NAME_9D, FCI_PROP_TEMPLATE_A5, APP_LABEL_50, APP_PRIORITY_87, PDOL_9F38,
               LANG_PREF_5F2D, ICTI_9F11, APP_PREF_NAME_9F12, FCI_ISSUER_DISCR_BF0C});
    // clearRows resets lengths only. An FF left here by an earlier empty A5 would pass the
    // presence test at the end.
    _gtDataDict[FCI_PROP_TEMPLATE_A5].pContent[0] = 0;
    Apdu a(0x00, 0xA4, ucP1, ucP2);
    Answer r;
    if (!sendWithLe(a, pucName, ucNameLen, &r, puiBodyLen, pucBody, pucSw)) return EMV_CMD_EXCHANGE;
    u16 sw = r.sw();
    // A 6283 answer is accepted only while the transaction log is being read. Just the local copy
    // changes; pucSw still shows 6283.
    if (sw == kSwBlocked && _gucIsReadTransLog == 1) sw = kSwOk;
    if (sw != kSwOk) return EMV_CMD_SW;
    // Success without any FCI is reported as 6A82, overwriting the status word already delivered,
    // so a caller that looks only at pucSw also sees "not found".
    if (r.bodyLen == 0) {
        if (pucSw != nullptr) {
            pucSw[0] = static_cast<u8>(kSwNotFound >> 8);
            pucSw[1] = static_cast<u8>(kSwNotFound);
        }
        return EMV_CMD_SW;
    }
    const std::size_t at = cmd::skipPadding(r.body, r.bodyLen);
    if (at == r.bodyLen) return EMV_CMD_PADDING;
    if (r.body[at] != kTplFci) return EMV_CMD_LENGTH;
    const u8 p = AllSeparateBER_TLV(r.body + at, static_cast<u32>(r.bodyLen - at));
    // Parser codes are passed on unchanged, so the caller can receive an EMV_TLV_ code as well as
    // an EMV_CMD_ one.
    if (p != EMV_TLV_OK) return p;
    // An empty A5 is marked FF by the parser and counts as present.
    const bool a5 = dict::present(FCI_PROP_TEMPLATE_A5) || _gtDataDict[FCI_PROP_TEMPLATE_A5].pContent[0] == 0xFF;
    if (!dict::present(FCI_TEMPLATE_6F) || !dict::present(DF_NAME_84) || !a5) return EMV_CMD_FCI_RECORD;
    return EMV_CMD_OK;
}

u8 EMVGetProcessingOptions(const u8* pucData, u32 uiLen, u32* puiBodyLen, u8* pucBody, u8* pucSw) {
    Apdu a(0x80, 0xA8, 0x00, 0x00);
    Answer r;
    if (!sendWithLe(a, pucData, uiLen, &r, puiBodyLen, pucBody, pucSw)) return EMV_CMD_EXCHANGE;
    // 6985 returns EMV_CMD_OK although nothing was stored. The caller must check pucSw before
    // relying on the AIP and AFL.
    if (r.sw() == kSwNotSatisfied) return EMV_CMD_OK;
    if (r.sw() != kSwOk) return EMV_CMD_SW;
    const std::size_t at = cmd::skipPadding(r.body, r.bodyLen);
    if (at == r.bodyLen) return EMV_CMD_EMPTY;
    const u8* t = r.body + at;
    const std::size_t tLen = r.bodyLen - at;
    if (t[0] == kTplFormat1) {
        tlv::Header h{};
        if (!tlv::decodeHeader(t, tLen, &h) || h.tag == 0) return EMV_CMD_MISSING;
        // The template has to fill the rest of the body exactly: 80 06 with six value bytes makes
        // 8, and one extra byte is refused.
        if (h.headLen + h.len != tLen) return EMV_CMD_LENGTH;
        const u8 s = splitGpo(t + h.headLen, h.len);
        if (s != EMV_CMD_OK) return s;
    } else if (t[0] == kTplFormat2) {
        const u8 p = AllSeparateBER_TLV(t, static_cast<u32>(tLen));
        if (p != EMV_TLV_OK) return p;
    } else {
        return EMV_CMD_LENGTH;
    }
    return dict::present(AIP_82) && dict::present(AFL_94) ? EMV_CMD_OK : EMV_CMD_MISSING;
}

// Expects the bare format 1 value, without tag 80 and its length, and applies the same rules as
// the command itself.
u8 DispartGPOResponse(u32 uiLen, const u8* pucValue) {
    if (pucValue == nullptr) return EMV_CMD_MISSING;
    return splitGpo(pucValue, uiLen);
}

u8 EmvReadRecord(u8 ucRecord, u8 ucP2, u32* puiLen, u8* pucRecord, u8* pucSw) {
    Apdu a(0x00, 0xB2, ucRecord, ucP2);
    a.le();
    Answer r;
    if (!cmd::transceive(a, &r)) return EMV_CMD_EXCHANGE;
    // Only the status word is copied at this point; the record follows once its leading padding
    // has been removed.
    cmd::deliver(r, nullptr, nullptr, pucSw);
    // Set early, so that every error return below reports an empty record.
    if (puiLen != nullptr) *puiLen = 0;
    // The end of the file is not an error: the result is EMV_CMD_OK with length 0, and pucSw
    // carries 6A83.
    if (r.sw() == kSwNoRecord) return EMV_CMD_OK;
    if (r.sw() != kSwOk) return EMV_CMD_SW;
    // P2 holds the SFI in its upper five bits and 4 in the lower three, so 0x0C is SFI 1 and 0x54
    // is SFI 10. Records of other files are handed over as they came, with no template check.
    if (ucP2 < 0x0C || ucP2 > 0x54 || (ucP2 & 0x07) != 0x04) {
        cmd::deliver(r, puiLen, pucRecord, nullptr);
        return EMV_CMD_OK;
    }
    const std::size_t at = cmd::skipPadding(r.body, r.bodyLen);
    if (at == r.bodyLen) return EMV_CMD_RECORD_PAD;
    if (r.body[at] != kTplRecord) return EMV_CMD_TEMPLATE_LEN;
    const u8* t = r.body + at;
    const std::size_t tLen = r.bodyLen - at;
    tlv::Header h{};
    if (!tlv::decodeHeader(t, tLen, &h) || h.len > tLen - h.headLen) return EMV_CMD_FCI_RECORD;
    if (h.headLen + h.len < tLen) {
        // Bytes after the template: its objects must still lie inside it.
        std::size_t o = 0;
        const u8* v = t + h.headLen;
        // Each object must fit into what is left of the template. A 00 or FF where a tag should
        // start ends the check, and the rest counts as filler.
        while (o < h.len) {
            if (v[o] == 0x00 || v[o] == 0xFF) break;
            tlv::Header e{};
            if (!tlv::decodeHeader(v + o, h.len - o, &e) || e.len > h.len - o - e.headLen) return EMV_CMD_FCI_RECORD;
            o += e.headLen + e.len;
        }
    }
    // The length runs from tag 70 to the end of the body, so bytes behind the template are handed
    // over too.
    if (puiLen != nullptr) *puiLen = static_cast<u32>(tLen);
    if (pucRecord != nullptr) std::memcpy(pucRecord, t, tLen);
    return EMV_CMD_OK;
}

u8 EMVGenerateAC(u8 ucRefControl, const u8* pucData, u32 uiLen, u32* puiBodyLen, u8* pucBody, u8* pucSw, u8 ucStrict) {
    // A second GENERATE AC must not pass its checks on the cryptogram or signature of the first.
    clearRows({CID_9F27, ATC_9F36, AC_9F26, IAD_9F10, SDAD_9F4B});
    const u8 requested = ucRefControl & kCidTypeMask;
    u8 p1 = ucRefControl;
    // CDA needs the support of both card and terminal, a request other than AAC, the combine flag
    // at 1, and no CDA failure already recorded in the TVR.
    const bool cdaAsked =
        aipCda() && requested != kAac && termCda() && _gucCombineRequ == 1 && !emv::testTvr(emv::TVR_CDA_FAILED);
    if (cdaAsked) {
        // An ARQC request of 0x80 goes out as 0x90.
        p1 |= kP1Cda;
        // Set before the command is sent, so the bit remains even if the exchange fails.
        if (_gtEmvTransParam.ucTransKernalType != kKernelPayPass) emv::setTsi(emv::TSI_ODA_PERFORMED);
    }
    Apdu a(0x80, 0xAE, p1, 0x00);
    Answer r;
    if (!sendWithLe(a, pucData, uiLen, &r, puiBodyLen, pucBody, pucSw)) return EMV_CMD_EXCHANGE;
    if (r.sw() != kSwOk) return EMV_CMD_SW;
    const std::size_t at = cmd::skipPadding(r.body, r.bodyLen);
    if (at == r.bodyLen) return EMV_CMD_PADDING;
    const u8* t = r.body + at;
    const std::size_t tLen = r.bodyLen - at;
    const bool format1 = t[0] == kTplFormat1;
    if (t[0] == kTplFormat2) {
        const u8 p = AllSeparateBER_TLV(t, static_cast<u32>(tLen));
        if (p != EMV_TLV_OK) return p;
        // Reset before the condition, so that a format 2 answer without a signature does not keep
        // the data of an earlier one.
        _gtGacRespDataNotSDAD_9F4B.nLen = 0;
        if (aipCda() && termCda() && dict::present(SDAD_9F4B)) {
            u32 n = 0;
            if (GetBER_TLVByTag(static_cast<u32>(tLen), t, 0x9F4B, &n, _gtGacRespDataNotSDAD_9F4B.bData) == 0)
                _gtGacRespDataNotSDAD_9F4B.nLen = n;
        }
    } else if (format1) {
        tlv::Header h{};
        if (!exactTemplate(t, tLen, &h)) return EMV_CMD_TEMPLATE_LEN;
        const u8* v = t + h.headLen;
        // One byte of CID, two of ATC and eight of cryptogram are mandatory; this also keeps the
        // subtraction below from wrapping. A value of 18 bytes leaves 7 for the issuer data, and
        // one of 11 leaves none.
        if (h.len < kGacFixed) return EMV_CMD_MISSING;
        if (v[0] == 0 && v[1] == 0 && v[2] == 0) return EMV_CMD_TEMPLATE_LEN;
        // Checked ahead of the first store, so a refused answer fills none of the four rows.
        if (h.len - kGacFixed > dict::capacity(IAD_9F10)) return EMV_CMD_LENGTH;
        dict::store(CID_9F27, v, 1);
        dict::store(ATC_9F36, v + 1, 2);
        dict::store(AC_9F26, v + 3, 8);
        dict::store(IAD_9F10, v + kGacFixed, h.len - kGacFixed);
    } else {
        return EMV_CMD_LENGTH;
    }
    // Has to follow the parsing, because format 2 reads the balance from the stored 9F10. It runs
    // before the mandatory checks, so the balance may change even when an error is returned.
    ecBalance(format1, t, tLen);

    if (!dict::present(CID_9F27)) return EMV_CMD_MISSING;
    const u8 cid = dict::value(CID_9F27)[0] & kCidTypeMask;
    // With CDA the cryptogram travels inside the signed data, so 9F4B is required and 9F26 is not.
    // An AAC, or an answer to a request without CDA, needs 9F26.
    if (aipCda() && termCda() && cdaAsked && (cid == kTc || cid == kArqc)) {
        if (!dict::present(ATC_9F36) || !dict::present(SDAD_9F4B)) return EMV_CMD_MISSING;
    } else if (!dict::present(ATC_9F36) || !dict::present(AC_9F26)) {
        return EMV_CMD_LENGTH;
    }
    // The card may lower the request but not raise it: TC requested and ARQC returned is accepted,
    // while ARQC requested and TC returned is not. The reserved type C0 is refused for every
    // request.
    const bool higher = cid == kRfu || (requested == kAac && cid != kAac) || (requested == kArqc && cid == kTc);
    if (higher) {
        if (ucStrict != 0) return EMV_CMD_FCI_RECORD;
        // Without strict mode the call succeeds, but the stored CID becomes an AAC, so later
        // readers of the dictionary see a decline. The caller's raw body keeps the card's own CID.
        _gtDataDict[CID_9F27].pContent[0] = 0x00;
    }
    return EMV_CMD_OK;
}

u8 EMVInternalAuthenticate(const u8* pucData, u32 uiLen, u32* puiBodyLen, u8* pucBody, u8* pucSw) {
    _gtDataDict[SDAD_9F4B].len = 0;
    Apdu a(0x00, 0x88, 0x00, 0x00);
    Answer r;
    if (!sendWithLe(a, pucData, uiLen, &r, puiBodyLen, pucBody, pucSw)) return EMV_CMD_EXCHANGE;
    if (r.sw() != kSwOk) return EMV_CMD_SW;
    if (r.bodyLen == 0) return EMV_CMD_TEMPLATE;
    // Unlike the other template commands, this one skips no leading padding; the first byte must
    // already be the template tag.
    if (r.body[0] == kTplFormat1) {
        tlv::Header h{};
        if (!tlv::decodeHeader(r.body, r.bodyLen, &h)) return EMV_CMD_LENGTH;
        if (h.len == 0) return EMV_CMD_TEMPLATE;
        if (h.headLen + h.len != r.bodyLen || h.len > dict::capacity(SDAD_9F4B)) return EMV_CMD_LENGTH;
        dict::store(SDAD_9F4B, r.body + h.headLen, h.len);
    } else if (r.body[0] == kTplFormat2) {
        const u8 p = AllSeparateBER_TLV(r.body, static_cast<u32>(r.bodyLen));
        if (p != EMV_TLV_OK) return p;
    } else {
        return EMV_CMD_TEMPLATE;
    }
    // A format 2 template can parse correctly and still lack the signature.
    return dict::present(SDAD_9F4B) ? EMV_CMD_OK : EMV_CMD_MISSING;
}

s32 EMVExternalAuthenticate(const u8* pucData, u32 uiLen, u8* pucSw) {
    Apdu a(0x00, 0x82, 0x00, 0x00);
    a.data(pucData, uiLen);
    Answer r;
    if (!cmd::transceive(a, &r)) return EMV_CMD_EXCHANGE;
    cmd::deliver(r, nullptr, nullptr, pucSw);
    // A missing answer gives EMV_CMD_EXCHANGE, and any status word other than 9000 gives -2.
    return r.sw() == kSwOk ? 0 : -2;
}

s32 EMVGetChallenge(u32* puiLen, u8* pucChallenge, u8* pucSw) {
    Apdu a(0x00, 0x84, 0x00, 0x00);
    a.le();
    Answer r;
    if (!cmd::transceive(a, &r)) return EMV_CMD_EXCHANGE;
    cmd::deliver(r, puiLen, pucChallenge, pucSw);
    return r.sw() == kSwOk ? 0 : -2;
}

s32 EMVVerify(u8 ucP2, const u8* pucData, u32 uiLen, u8* pucSw) {
    Apdu a(0x00, 0x20, 0x00, ucP2);
    a.data(pucData, uiLen);
    // Keeps the PIN data out of the log.
    a.secret();
    Answer r;
    if (!cmd::transceive(a, &r)) return EMV_CMD_EXCHANGE;
    cmd::deliver(r, nullptr, nullptr, pucSw);
    const u16 sw = r.sw();
    // These words all mean that the card has judged the PIN, so the call returns 0 and pucSw holds
    // the verdict: 63C2 is a wrong PIN with two tries left, 6983 a blocked one.
    return (sw == kSwOk || sw == 0x6983 || sw == 0x6984 || (sw & 0xFFF0) == 0x63C0) ? 0 : -2;
}

s32 EmvGetData(u8 ucP1, u8 ucP2, u32* puiLen, u8* pucBody, u8* pucSw) {
    Apdu a(0x80, 0xCA, ucP1, ucP2);
    a.le();
    Answer r;
    if (!cmd::transceive(a, &r)) return -1;
    cmd::deliver(r, puiLen, pucBody, pucSw);
    // The outputs are filled before either error; -4 stands for the status word and -9 for a body
    // that does not parse.
    if (r.sw() != kSwOk) return -4;
    return AllSeparateBER_TLV(r.body, static_cast<u32>(r.bodyLen)) == EMV_TLV_OK ? 0 : -9;
}

s32 EmvReadBinary(u8 ucP1, u8 ucP2, u32* puiLen, u8* pucBody, u8* pucSw) {
    Apdu a(0x00, 0xB0, ucP1, ucP2);
    a.le();
    return simple(a, puiLen, pucBody, pucSw);
}

s32 EmvSelectApp(u8 ucP1, u8 ucP2, const u8* pucData, u32 uiLen, u32* puiLen, u8* pucBody, u8* pucSw) {
    Apdu a(0x00, 0xA4, ucP1, ucP2);
    // Sends no Le and, unlike EmvSelect, neither clears nor fills any dictionary rows.
    a.data(pucData, uiLen);
    return simple(a, puiLen, pucBody, pucSw);
}

s32 EmvGetBankCardInfo(u8 ucP1, u8 ucP2, const u8* pucData7, u32* puiLen, u8* pucBody, u8* pucSw) {
    if (pucData7 == nullptr) return -1;
    u8 data[8];
    std::memcpy(data, pucData7, 7);
    // Completes the caller's seven bytes to a block of eight.
    data[7] = 0x80;
    Apdu a(0x80, 0xF8, ucP1, ucP2);
    a.data(data, sizeof data);
    return simple(a, puiLen, pucBody, pucSw);
}

u8 EMVPINChange(u8 ucCla, u8 ucP2, const u8* pucData, u32 uiLen, u8* pucSw) {
    Apdu a(ucCla, 0x24, 0x00, ucP2);
    a.data(pucData, uiLen);
    a.secret();
    return anySw(a, pucSw);
}

u8 EMVCardBlock(u8 ucCla, const u8* pucData, u32 uiLen, u8* pucSw) {
    Apdu a(ucCla, 0x16, 0x00, 0x00);
    // More than 255 bytes, or a null pointer with a length, means nothing is sent and the result
    // is EMV_CMD_EXCHANGE.
    a.data(pucData, uiLen);
    return anySw(a, pucSw);
}

u8 EMVApplicationUnblock(u8 ucCla, const u8* pucData, u32 uiLen, u8* pucSw) {
    Apdu a(ucCla, 0x18, 0x00, 0x00);
    a.data(pucData, uiLen);
    return anySw(a, pucSw);
}

u8 EMVApplicationBlock(u8 ucCla, const u8* pucData, u32 uiLen, u8* pucSw) {
    Apdu a(ucCla, 0x1E, 0x00, 0x00);
    a.data(pucData, uiLen);
    return anySw(a, pucSw);
}

u8 DirectSendToCard(const u8* pucScript86, u32 uiLen) {
    tlv::Header h{};
    // The header is decoded first, since the length test depends on headLen. The tag itself is not
    // compared with 86.
    if (pucScript86 == nullptr || !tlv::decodeHeader(pucScript86, uiLen, &h) || h.len > uiLen - h.headLen) return 1;
    const u8* c = pucScript86 + h.headLen;
    if (h.len < 4) return 1;
    const u32 lc = h.len == 4 ? 0 : c[4];
    // Lc must account for all bytes after the five-byte header: with Lc 4 the command is 9 bytes
    // long, and a trailing Le would make it 10 and be refused with 2.
    if (lc + 5 != h.len) return 2;
    Answer r;
    if (!cmd::transceiveRaw(c, h.len, &r)) return EMV_CMD_EXCHANGE;
    // The warnings 62xx and 63xx count as success, just like 90xx; other answers give 3.
    return (r.sw1 == 0x90 || r.sw1 == 0x62 || r.sw1 == 0x63) ? 0 : 3;
}
}
