// The issuer update of an online tap: the card comes back, is selected again, shown to be the card
// of the tap, and gets EXTERNAL AUTHENTICATE and the issuer's scripts.
#include <cstring>

#include "contactless/cl.h"
#include "data/dict.h"
#include "data/params.h"
#include "data/tlv.h"
#include "nalvo/emv_cmd.h"
#include "nalvo/emv_contactless.h"
#include "nalvo/emv_trans.h"
#include "nalvo/errors.h"
#include "steps/afl.h"
#include "steps/decide.h"

namespace {
// Ten bytes hold the longest EMV card number, 19 digits and one pad digit.
constexpr std::size_t kPanMax = 10;

// Reads the AFL's records until the PAN appears; true when it equals the tap's.
bool samePan(const u8* pan, std::size_t panLen) {
    if (!dict::present(AFL_94) || panLen == 0) return false;
    // The tap's own PAN is still in this row. Without emptying it, a card that sends no 5A would
    // be compared with the old value and pass.
    _gtDataDict[PAN_5A].len = 0;
    // A nonzero return ends the walk over the records, so 1 means found, 0 asks for the next
    // record, and a read or format error comes back as itself and counts as no match.
    constexpr s32 kFound = 1;
    const s32 r = afl::eachRecord(
        dict::value(AFL_94), static_cast<std::size_t>(_gtDataDict[AFL_94].len), [](u8 sfi, u8 rec, bool, bool last) {
            u8 body[EMV_CMD_BODY_MAX];
            u32 len = 0;
            const s32 read = afl::readRecord(sfi, rec, last, body, &len);
            if (read != 0) return read;
            tlv::Header h{};
            if (len == 0 || body[0] != 0x70 || !tlv::decodeHeader(body, len, &h)) return EMV_DATA_ERR;
            tlv::walk(body + h.headLen, len - h.headLen, [&](const tlv::Header& o, const u8* v) {
                if (o.tag != 0x5A) return true;
                dict::store(PAN_5A, v, o.len);
                return false;
            });
            return dict::present(PAN_5A) ? kFound : 0;
        });
    if (r != kFound) return false;
    // The tap's PAN was trimmed the same way after its records were read, so both sides must be
    // trimmed before lengths and bytes are compared.
    TruncatePad(PAN_5A);
    return static_cast<std::size_t>(_gtDataDict[PAN_5A].len) == panLen &&
           std::memcmp(dict::value(PAN_5A), pan, panLen) == 0;
}
}  // namespace

extern "C" {
// Returns 1 only when the reader's TTQ byte 3 has the issuer update bit (0x80) and the response
// holds 91, 71 or 72. Without the bit the response is not even split into the dictionary.
s32 sdkEmvQIssuerUpdateIsNeed(const char* pcCode, const u8* pucResp, u32 uiLen) {
    if ((_gtEmvTransParam.ucReaderTTQ[2] & 0x80) == 0) return 0;
    sdkEmvSeparateOnlineResp(pcCode, pucResp, uiLen);
    return dict::present(ISSUER_AUTH_DATA_91) || dict::present(ISSUER_SCRIPT1_71) || dict::present(ISSUER_SCRIPT2_72)
               ? 1
               : 0;
}

s32 sdkEmvQIssuerUpdateProcessing(void) {
    u8 pan[kPanMax];
    // The copy must be taken before the new selection, because samePan empties the row. A missing
    // PAN, or one over ten bytes, gives length 0, which samePan refuses, so the update ends as
    // another card.
    const std::size_t panLen = dict::present(PAN_5A) && _gtDataDict[PAN_5A].len <= static_cast<s32>(kPanMax)
                                   ? static_cast<std::size_t>(_gtDataDict[PAN_5A].len)
                                   : 0;
    std::memcpy(pan, dict::value(PAN_5A), panLen);
    s32 f = Entry_FinalSelect();
    while (f == cl::kNextCandidate) f = Entry_FinalSelect();
    if (f != 0) return f;
    // Scripts go only to the card the issuer answered for.
    if (!samePan(pan, panLen)) return EMV_TEAR_OTHER_CARD;
    if (dict::present(ISSUER_AUTH_DATA_91)) {
        u8 sw[2] = {};
        const s32 e = EMVExternalAuthenticate(dict::value(ISSUER_AUTH_DATA_91),
                                              static_cast<u32>(_gtDataDict[ISSUER_AUTH_DATA_91].len), sw);
        // Either failure returns before the scripts, so they run only after an accepted
        // authentication or when the issuer sent no 91.
        if (e == EMV_CMD_EXCHANGE) return EMV_EXCHANGE_ERR;
        if (e != 0) return EMV_SW_REFUSED;
    }
    IssuertoCardScriptProcessing(1);
    IssuertoCardScriptProcessing(2);
    std::memset(_gtDataDict[TVR_95].pContent, 0, 5);
    std::memset(_gtDataDict[TSI_9B].pContent, 0, 2);
    return 0;
}
}
