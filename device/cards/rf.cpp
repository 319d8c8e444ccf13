// Contactless reader (class 0x50) and the identity-card reader on the same field (class 0x10).
#include "tarvix/rf.h"

#include <cstring>

#include "cards/commands.h"
#include "cards/response.h"

namespace cards {
namespace {

constexpr u32 kRfApduTimeoutMs = 5000;
constexpr u32 kIdReadTimeoutMs = 5000;
constexpr u8 kIdFirst = 0x01;       // the one body byte of the identity-card reset and read
// Tested as a bit mask, so every type from 0x80 to 0xFF selects the layout without a length byte.
constexpr u8 kWholeUidType = 0x80;  // sdkReadPICCUID: the UID is the rest of the answer

// The defaults let a bare command go out with an empty body and the standard timeout; the status
// is the only result.
s32 rfCall(sp::Cmd c, const sp::Request& r = sp::req(), u32 timeout = sp::kDefaultTimeout) {
    return sp::call(c, r, timeout, processRfSpRet);
}

// What follows the status byte, on success, into an output of SDK_IDCARD_DATA_MAX bytes.
s32 idCardData(sp::Cmd c, const sp::Request& r, u32 timeout, u8* out) {
    if (out == nullptr) return SDK_PARAMERR;
    return sp::call(c, r, timeout, processRfSpRet, sp::onSuccess(sp::data(out, SDK_IDCARD_DATA_MAX)));
}

}  // namespace
}  // namespace cards

extern "C" {

// The family's status mapping.
TARVIX_API s32 processRfSpRet(u8 ucStatus) { return sp::mapStatus(SDK_RFERR_BASE, ucStatus); }

TARVIX_API s32 sdkRfPowerOn(void) { return cards::rfCall(cmd::RF_POWER_ON); }
TARVIX_API s32 sdkRfPowerDown(void) { return cards::rfCall(cmd::RF_POWER_DOWN); }
TARVIX_API s32 sdkRfMoveCard(void) { return cards::rfCall(cmd::RF_MOVE_CARD); }

TARVIX_API s32 sdkRfSearchCard(u8 ucMode, u8* pucCardType, u8* pucUidLen, u8* pucUid, u8* pucInfoLen, u8* pucInfo) {
    if (pucCardType == nullptr || pucUidLen == nullptr || pucUid == nullptr || pucInfoLen == nullptr ||
        pucInfo == nullptr)
        return SDK_PARAMERR;
    sp::Response rsp;
    s32 n = sp::exchange(cmd::RF_SEARCH, sp::req(ucMode), sp::kDefaultTimeout, rsp);
    if (n < 0) return n;
    // Written whatever the status; each field only as far as it arrived and fits.
    // cut: a field the answer does not reach, or a length it states that its bytes do not fill.
    bool cut = !rsp.u8(1, pucCardType);
    u8 uidLen = 0;
    if (!rsp.u8(2, &uidLen)) {
        cut = true;
    } else {
        *pucUidLen = uidLen;
        if (uidLen <= SDK_RF_UID_MAX) cut = rsp.copy(3, uidLen, pucUid, SDK_RF_UID_MAX) == SDK_RECVERR || cut;
        // The info length is read after the UID even when the UID was too long to copy.
        u8 infoLen = 0;
        if (!rsp.u8(3u + uidLen, &infoLen)) {
            cut = true;
        } else {
            *pucInfoLen = infoLen;
            if (infoLen <= SDK_RF_UID_MAX)
                cut = rsp.copy(4u + uidLen, infoLen, pucInfo, SDK_RF_UID_MAX) == SDK_RECVERR || cut;
        }
    }
    s32 ret = processRfSpRet(rsp.status());
    // A short answer is no card data, even when its status says success.
    return ret == 0 && cut ? SDK_RECVERR : ret;
}

TARVIX_API s32 sdkRfExchangeAPDU(const u8* pucSend, u32 uiSendLen, u8* pucRecv, s32* psiRecvLen) {
    if ((pucSend == nullptr && uiSendLen != 0) || pucRecv == nullptr || psiRecvLen == nullptr ||
        uiSendLen > SDK_RF_APDU_MAX)
        return SDK_PARAMERR;
    sp::Request r = sp::req(sp::be16(static_cast<std::uint16_t>(uiSendLen)), sp::bytes(pucSend, uiSendLen));
    // Decided from the instruction byte, the second of the APDU: 00 20 00 80 is a VERIFY and gets
    // marked. It has to happen before the exchange to have any effect on it.
    if (cards::carriesPin(pucSend, uiSendLen)) r.secret();
    sp::Response rsp;
    s32 n = sp::exchange(cmd::RF_APDU, r, cards::kRfApduTimeoutMs, rsp);
    if (n < 0) return n;
    // The response is copied before the status is mapped, so length and bytes are available even
    // with a failure status. A copy error is returned in preference to that status.
    s32 ret = cards::copyApduResponse(rsp, pucRecv, SDK_RF_RSP_MAX, psiRecvLen);
    return ret != 0 ? ret : processRfSpRet(rsp.status());
}

TARVIX_API s32 sdkRfCpuReset(s32* psiAtsLen, u8* pucAts) {
    if (psiAtsLen == nullptr || pucAts == nullptr) return SDK_PARAMERR;
    sp::Response rsp;
    s32 n = sp::exchange(cmd::RF_CPU_RESET, sp::req(), sp::kDefaultTimeout, rsp);
    if (n < 0) return n;
    *psiAtsLen = static_cast<s32>(rsp.dataLength());
    // The stored length tells the caller how long the oversized answer was; nothing of it is
    // copied.
    if (rsp.dataLength() > SDK_RF_ATS_MAX) return SDK_RECVERR;
    rsp.copyData(pucAts, SDK_RF_ATS_MAX);
    return processRfSpRet(rsp.status());
}

TARVIX_API s32 sdkCardType(u16* pusType) {
    if (pusType == nullptr) return SDK_PARAMERR;
    // The two bytes are placed in *pusType without swapping, so on a little-endian CPU 04 00 reads
    // as 0x0004.
    return sp::call(cmd::RF_CARD_TYPE, sp::req(), sp::kDefaultTimeout, processRfSpRet,
                    sp::onSuccess(sp::field(1, sizeof *pusType, pusType, sizeof *pusType)));
}

TARVIX_API s32 sdkMiInfo(u16* pusType, u8* pucInfo) {
    if (pusType == nullptr || pucInfo == nullptr) return SDK_PARAMERR;
    return sp::call(cmd::RF_CARD_TYPE, sp::req(), sp::kDefaultTimeout, processRfSpRet,
                    sp::onSuccess([=](const sp::Response& r) {
                        s32 ret = r.copy(1, sizeof *pusType, pusType, sizeof *pusType);
                        return ret != 0 ? ret : r.copy(3, 1, pucInfo, 1);
                    }));
}

TARVIX_API s32 sdkIDCardUid(u8* pucUid) {
    if (pucUid == nullptr) return SDK_PARAMERR;
    return sp::call(cmd::RF_IDCARD_UID, sp::req(), sp::kDefaultTimeout, processRfSpRet,
                    sp::onSuccess(sp::field(1, SDK_IDCARD_UID_LEN, pucUid, SDK_IDCARD_UID_LEN)));
}

TARVIX_API s32 sdkReadPICCUID(u8 ucMode, u8* pucType, u8* pucUidLen, u8* pucUid) {
    if (pucType == nullptr || pucUidLen == nullptr || pucUid == nullptr) return SDK_PARAMERR;
    sp::Response rsp;
    s32 n = sp::exchange(cmd::RF_PICC_UID, sp::req(ucMode), sp::kDefaultTimeout, rsp);
    if (n < 0) return n;
    s32 ret = processRfSpRet(rsp.status());
    // Unlike sdkRfSearchCard, no output is written unless the status is a success.
    if (ret != 0) return ret;
    u8 type = 0;
    if (!rsp.u8(1, &type)) return SDK_RECVERR;
    *pucType = type;
    if (type & cards::kWholeUidType) {
        // L counts the type byte; the SP's one-byte length view wraps at 256.
        u32 l = static_cast<u32>(rsp.dataLength()) & 0xFF;
        // The type byte has arrived, so l is 0 only when the data length is a multiple of 256; the
        // test keeps l - 1 from wrapping. Eight data bytes mean one type byte and a 7-byte UID.
        if (l >= 1 && l <= SDK_RF_PICC_UID_MAX) {
            *pucUidLen = static_cast<u8>(l - 1);
            rsp.copy(2, l - 1, pucUid, SDK_RF_PICC_UID_MAX);
        }
    } else {
        u8 uidLen = 0;
        // Here the answer states the UID length itself, at offset 2, so the UID starts one byte
        // later than in the other layout.
        if (rsp.u8(2, &uidLen)) {
            *pucUidLen = uidLen;
            if (uidLen <= SDK_RF_UID_MAX) rsp.copy(3, uidLen, pucUid, SDK_RF_PICC_UID_MAX);
        }
    }
    return 0;
}

TARVIX_API s32 sdkMifSetFelicaTime(s32 siTime) {
    // The low 16 bits go out high byte first: 300 becomes 01 2C.
    return cards::rfCall(cmd::RF_FELICA_TIME, sp::req(sp::be16(static_cast<std::uint16_t>(siTime))));
}

TARVIX_API s32 sdkCardEmulationData(u32 uiLen, const u8* pucData) {
    if (pucData == nullptr && uiLen != 0) return SDK_PARAMERR;
    // The data is the entire body, with no length in front of it.
    return cards::rfCall(cmd::RF_EMULATION_DATA, sp::req(sp::bytes(pucData, uiLen)));
}

TARVIX_API s32 sdkIDCardPowerOn(void) { return cards::rfCall(cmd::ID_POWER_ON); }
TARVIX_API s32 sdkIDCardHalt(void) { return cards::rfCall(cmd::ID_HALT); }
TARVIX_API s32 sdkIDCardPowerOff(void) { return cards::rfCall(cmd::ID_POWER_OFF); }

TARVIX_API s32 sdkIDCardReset(u8* pucOut) {
    return cards::idCardData(cmd::ID_RESET, sp::req(cards::kIdFirst), sp::kDefaultTimeout, pucOut);
}

TARVIX_API s32 sdkIDCardReadData(u8* pucOut) {
    // Reading gets its own, named timeout, while the reset and the parameterised read use the
    // default one.
    return cards::idCardData(cmd::ID_READ_DATA, sp::req(cards::kIdFirst), cards::kIdReadTimeoutMs, pucOut);
}

TARVIX_API s32 sdkIDReadCardInfoWithParam(u8 ucParam1, u8 ucParam2, u8* pucOut) {
    return cards::idCardData(cmd::ID_READ_INFO, sp::req(ucParam1, ucParam2), sp::kDefaultTimeout, pucOut);
}

TARVIX_API s32 sdkIDReadCardInfo(void) { return -1; }
}
