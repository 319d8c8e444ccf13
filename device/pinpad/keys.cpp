// PIN pad keys and cryptographic commands (classes 0x25 and 0x65, with 0C 05, 0C 20 and 23 01):
// one exchange per row; keys, clear data and their answers travel as secrets.
#include <cstring>

#include "pinpad/commands.h"
#include "tarvix/link.h"

namespace pad {
namespace {

// The three timeouts replace sp::kDefaultTimeout only in sdkPadSM4Encrypt, sdkGenerateRSAKeyPair
// and sdkExportRSAPublicKey; the other rows here keep the default.
constexpr u32 kSm4TimeoutMs = 3000;
constexpr u32 kRsaGenerateTimeoutMs = 7000;
constexpr u32 kRsaExportTimeoutMs = 5000;
// It is ORed into the caller's selector, so 0x01 and 0x81 both go out as 0x81.
constexpr u8 kWexoSelectorBit = 0x80;
constexpr u8 kSm2PartSeparator = 0x09;
constexpr std::size_t kSm4Short = 6, kSm4ShortAnswer = 8, kSm4Block = 16;
constexpr std::size_t kKeyPairPrivate = 32, kKeyPairPublic = 64;
constexpr std::size_t kTransfer1 = 112, kTransfer2 = 112, kTransfer3 = 160;
constexpr std::size_t kDukptBlock = 8;

// A key the one-byte length can carry, present when it has bytes.
bool keyOk(const void* key, u32 len, u32 max = SDK_PAD_KEY_MAX) { return len <= max && (key != nullptr || len == 0); }
// A null pointer passes only with length 0, which sends an empty field. Callers that pass their
// own max use the message buffer size less the fixed bytes of their row, so a row that gains a
// field needs a smaller max.
bool dataOk(const void* data, u32 len, u32 max = SDK_PAD_DATA_MAX) {
    return len <= max && (data != nullptr || len == 0);
}
// The cast keeps only the low 8 bits (256 would go out as 0), so the length has to pass keyOk
// before it comes here.
u8 len8(u32 n) { return static_cast<u8>(n); }
sp::Be16 len16(u32 n) { return sp::be16(static_cast<std::uint16_t>(n)); }
// Integer division drops the remainder: 13 to a multiple of 8 is 20 / 8 * 8 = 16, while 16 stays
// 16 and 0 stays 0.
std::size_t roundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

// For rows that bring back a status and no data: there is no output rule, and the result is the
// status as processPadSpRet maps it.
s32 simple(sp::Cmd c, const sp::Request& r, u32 timeout = sp::kDefaultTimeout) {
    return sp::call(c, r, timeout, processPadSpRet);
}

// Key id and a two-byte length of data, answered with a two-byte length and data (SM2 rows).
s32 sm2Row(sp::Cmd c, u8 id, u32 len, const u8* data, u32* outLen, u8* out, u8 option) {
    if (!dataOk(data, len, sp::kMsgBuf - 4) || outLen == nullptr || out == nullptr) return SDK_PARAMERR;
    return sp::callWiped(c, sp::req(id, len16(len), sp::bytes(data, len), option).secret(), sp::kDefaultTimeout,
                         processPadSpRet, sp::onSuccess(sp::counted(2, out, SDK_PAD_PK_MAX, outLen)));
}

// In/out RSA rows: the answer replaces the caller's data.
s32 rsaRow(sp::Cmd c, u8 id, u8 option, u32* len, u8* data) {
    if (len == nullptr || data == nullptr || *len > SDK_PAD_PK_MAX) return SDK_PARAMERR;
    return sp::callWiped(c, sp::req(id, option, len16(*len), sp::bytes(data, *len)).secret(), sp::kDefaultTimeout,
                         processPadSpRet, sp::onSuccess(sp::counted(2, data, SDK_PAD_PK_MAX, len)));
}

}  // namespace

// Reads at most limit + 1 bytes, and text must not be null. With limit 4, "123" gives 3 and
// "12345" gives 5; a result above limit is how callers recognise a text that is too long.
std::size_t boundedLength(const u8* text, std::size_t limit) {
    std::size_t n = 0;
    while (n <= limit && text[n] != 0) ++n;
    return n;
}

s32 mac(u8 index, u8 mode, const u8* data, u32 len, u8* out, std::size_t cap, u32* macLen) {
    if (!dataOk(data, len) || out == nullptr) return SDK_PARAMERR;
    return sp::callWiped(cmd::PAD_MAC, sp::req(index, mode, len16(len), sp::bytes(data, len)), sp::kDefaultTimeout,
                         processPadSpRet, sp::always(sp::someRest(out, cap, macLen)));
}

s32 encryptData(u8 index, u8 mode, u32 len, const u8* data, u8* out, std::size_t cap) {
    if (!dataOk(data, len) || out == nullptr || cap < len) return SDK_PARAMERR;
    return sp::callWiped(cmd::PAD_ENCRYPT, sp::req(index, mode, len16(len), sp::bytes(data, len)).secret(),
                         sp::kDefaultTimeout, processPadSpRet, sp::always(sp::fixed(out, len)));
}

}  // namespace pad

extern "C" {

// The family's status mapping.
TARVIX_API s32 processPadSpRet(u8 ucStatus) { return sp::mapStatus(SDK_PADERR_BASE, ucStatus); }

TARVIX_API s32 sdkPadInit(void) { return pad::simple(cmd::PAD_INIT, sp::req()); }

TARVIX_API s32 sdkPadRandom(u8* pucOut) {
    if (pucOut == nullptr) return SDK_PARAMERR;
    return sp::call(cmd::PAD_RANDOM, sp::req(), sp::kDefaultTimeout, processPadSpRet,
                    sp::always(sp::fixed(pucOut, SDK_PAD_RANDOM_LEN)));
}

TARVIX_API s32 sdkPadSetAlgorithmMode(u8 ucMode) { return pad::simple(cmd::PAD_ALG_MODE, sp::req(ucMode)); }

// Length 0 is accepted, with or without a pointer, and sends a zero length byte with no key bytes.
TARVIX_API s32 sdkPadUpMastKey(u8 ucIndex, const u8* pucKey, u32 uiKeyLen) {
    if (!pad::keyOk(pucKey, uiKeyLen)) return SDK_PARAMERR;
    return pad::simple(cmd::PAD_MASTER_KEY,
                       sp::req(ucIndex, pad::len8(uiKeyLen), sp::bytes(pucKey, uiKeyLen)).secret());
}

TARVIX_API s32 sdkPadUpEncrypedMastKey(u8 ucIndex, const u8* pucKey, u32 uiKeyLen, u8 ucOption) {
    if (!pad::keyOk(pucKey, uiKeyLen)) return SDK_PARAMERR;
    // The option comes after the key bytes, so its position in the request moves with the key
    // length; sdkPadLoadMasterKey sends its option ahead of the length instead.
    return pad::simple(cmd::PAD_ENC_MASTER_KEY,
                       sp::req(ucIndex, pad::len8(uiKeyLen), sp::bytes(pucKey, uiKeyLen), ucOption).secret());
}

TARVIX_API s32 sdkPadUpWorkKey(u8 ucIndex, const u8* pucKey1, u32 uiLen1, const u8* pucKey2, u32 uiLen2,
                               const u8* pucKey3, u32 uiLen3) {
    if (!pad::keyOk(pucKey1, uiLen1) || !pad::keyOk(pucKey2, uiLen2) || !pad::keyOk(pucKey3, uiLen3))
        return SDK_PARAMERR;
    // Each part has its own length byte, which is sent even for an absent part so that the
    // following ones can still be found. Lengths 16, 8 and 0 make 1 + (1 + 16) + (1 + 8) + 1 = 28
    // bytes.
    return pad::simple(cmd::PAD_WORK_KEY,
                       sp::req(ucIndex, pad::len8(uiLen1), sp::bytes(pucKey1, uiLen1), pad::len8(uiLen2),
                               sp::bytes(pucKey2, uiLen2), pad::len8(uiLen3), sp::bytes(pucKey3, uiLen3))
                           .secret());
}

TARVIX_API s32 sdkPadUpEncryptKey(u8 ucIndex, const u8* pucKey, u32 uiKeyLen, u8 ucOption) {
    if (!pad::keyOk(pucKey, uiKeyLen)) return SDK_PARAMERR;
    return pad::simple(cmd::PAD_ENC_KEY,
                       sp::req(ucIndex, pad::len8(uiKeyLen), sp::bytes(pucKey, uiKeyLen), ucOption).secret());
}

TARVIX_API s32 sdkPadMac(u8 ucIndex, u8 ucMode, const u8* pucData, u32 uiLen, u8* pucMac) {
    // The null length means the caller never learns how many bytes came; pucMac must have room for
    // SDK_PAD_MAC_MAX.
    return pad::mac(ucIndex, ucMode, pucData, uiLen, pucMac, SDK_PAD_MAC_MAX, nullptr);
}

TARVIX_API s32 sdkPadNewMac(u8 ucIndex, u8 ucMode, const u8* pucData, u32 uiLen, u8* pucMac, u8* pucMacLen) {
    if (!pad::dataOk(pucData, uiLen) || pucMac == nullptr || pucMacLen == nullptr) return SDK_PARAMERR;
    return sp::call(cmd::PAD_MAC, sp::req(ucIndex, ucMode, pad::len16(uiLen), sp::bytes(pucData, uiLen)),
                    sp::kDefaultTimeout, processPadSpRet, sp::always([=](const sp::Response& r) {
                        // The length tells the caller what a refused MAC would have needed.
                        *pucMacLen = static_cast<u8>(r.dataLength());
                        return sp::rest(pucMac, SDK_PAD_MAC_MAX)(r);
                    }));
}

TARVIX_API s32 sdkPadEncryptData(u8 ucIndex, u8 ucMode, u32 uiLen, const u8* pucData, u8* pucOut) {
    // uiLen doubles as the output capacity, so pucOut must be at least as long as the input.
    return pad::encryptData(ucIndex, ucMode, uiLen, pucData, pucOut, uiLen);
}

TARVIX_API s32 sdkPadSM4Encrypt(u8 ucMode, const u8* pucData, u8* pucOut) {
    if (pucData == nullptr || pucOut == nullptr) return SDK_PARAMERR;
    const std::size_t in = ucMode != 0 ? pad::kSm4Block : pad::kSm4Short;
    const std::size_t out = ucMode != 0 ? pad::kSm4Block : pad::kSm4ShortAnswer;
    return sp::callWiped(cmd::PAD_SM4_ENCRYPT, sp::req(ucMode, sp::bytes(pucData, in)).secret(), pad::kSm4TimeoutMs,
                         processSysSpRet, sp::always(sp::fixed(pucOut, out)));
}

TARVIX_API s32 sdkGetWexoRandData(u8 ucSelector, u8* pucOut) {
    if (pucOut == nullptr) return SDK_PARAMERR;
    return sp::call(cmd::PAD_WEXO_RANDOM, sp::req(static_cast<u8>(ucSelector | pad::kWexoSelectorBit)),
                    sp::kDefaultTimeout, processPadSpRet, sp::always(sp::fixed(pucOut, SDK_PAD_RANDOM_LEN)));
}

TARVIX_API s32 sdkDownLoadDukptKey(u8 ucIndex, u32 uiKeyLen, const u8* pucKey, const u8* pucKsn) {
    if (!pad::keyOk(pucKey, uiKeyLen) || pucKsn == nullptr) return SDK_PARAMERR;
    // The KSN has no length byte. SDK_PAD_KSN_LEN bytes are read from pucKsn whatever it holds,
    // and the key's length byte is what marks where they start.
    return pad::simple(cmd::PAD_DUKPT_LOAD, sp::req(ucIndex, pad::len8(uiKeyLen), sp::bytes(pucKey, uiKeyLen),
                                                    sp::bytes(pucKsn, SDK_PAD_KSN_LEN))
                                                .secret());
}

TARVIX_API s32 sdkDukptMac(u8 ucIndex, u8 ucMode, const u8* pucData, u32 uiLen, u8* pucMac, u8* pucKsn) {
    if (!pad::dataOk(pucData, uiLen) || pucMac == nullptr || pucKsn == nullptr) return SDK_PARAMERR;
    return sp::callWiped(cmd::PAD_DUKPT_MAC,
                         sp::req(ucIndex, ucMode, pad::len16(uiLen), sp::bytes(pucData, uiLen)).secret(),
                         sp::kDefaultTimeout, processPadSpRet, sp::always([=](const sp::Response& r) {
                             if (!r.has(1, SDK_PAD_DUKPT_MAC_LEN + SDK_PAD_KSN_LEN)) return SDK_RECVERR;
                             r.copy(1, SDK_PAD_DUKPT_MAC_LEN, pucMac, SDK_PAD_DUKPT_MAC_LEN);
                             return r.copy(1 + SDK_PAD_DUKPT_MAC_LEN, SDK_PAD_KSN_LEN, pucKsn, SDK_PAD_KSN_LEN);
                         }));
}

TARVIX_API s32 sdkPadEncrypedDukptKey(u8 ucIndex, u8 ucMode, const u8* pucData, u8* pucOut, u8* pucKsn, u32 uiLen) {
    const std::size_t padded = pad::roundUp(uiLen, pad::kDukptBlock);
    if (!pad::dataOk(pucData, uiLen) || padded > SDK_PAD_DATA_MAX || pucOut == nullptr || pucKsn == nullptr)
        return SDK_PARAMERR;
    static const u8 kZeros[pad::kDukptBlock] = {};
    return sp::callWiped(cmd::PAD_DUKPT_DATA,
                         sp::req(ucIndex, ucMode, pad::len16(static_cast<u32>(padded)), sp::bytes(pucData, uiLen),
                                 sp::bytes(kZeros, padded - uiLen))
                             .secret(),
                         sp::kDefaultTimeout, processPadSpRet, sp::always([=](const sp::Response& r) {
                             if (!r.has(1, padded + SDK_PAD_KSN_LEN)) return SDK_RECVERR;
                             r.copy(1, padded, pucOut, padded);
                             return r.copy(1 + padded, SDK_PAD_KSN_LEN, pucKsn, SDK_PAD_KSN_LEN);
                         }));
}

TARVIX_API s32 sdkLoadKeyById(u8 ucKeyId, u8 ucOpt1, u8 ucOpt2, u8 ucReplyFlag, u32 uiKeyLen, const u8* pucKey,
                              u32* puiReplyLen, u8* pucReply) {
    if (!pad::keyOk(pucKey, uiKeyLen, SDK_PAD_KEY_BY_ID_MAX) || puiReplyLen == nullptr ||
        (ucReplyFlag != 0 && pucReply == nullptr))
        return SDK_PARAMERR;
    sp::Request r =
        sp::req(ucKeyId, ucOpt1, ucOpt2, ucReplyFlag, pad::len8(uiKeyLen), sp::bytes(pucKey, uiKeyLen)).secret();
    if (ucReplyFlag == 0) {
        *puiReplyLen = 0;
        return pad::simple(cmd::PAD_KEY_BY_ID, r);
    }
    return sp::callWiped(cmd::PAD_KEY_BY_ID, r, sp::kDefaultTimeout, processPadSpRet,
                         sp::onSuccess(sp::counted(1, pucReply, SDK_PAD_REPLY_MAX, puiReplyLen)));
}

TARVIX_API s32 sdkGetKeyInfo(u8 ucKeyId, u8* pucLen, u8* pucPart1, u8* pucPart2, u8* pucPart3) {
    if (pucLen == nullptr || pucPart1 == nullptr || pucPart2 == nullptr || pucPart3 == nullptr) return SDK_PARAMERR;
    return sp::call(cmd::PAD_KEY_INFO, sp::req(ucKeyId), sp::kDefaultTimeout, processPadSpRet,
                    sp::onSuccess([=](const sp::Response& r) {
                        u8 n = 0;
                        // After the status comes a part size n, then 4n bytes: part 1 (n), part 2
                        // (n) and part 3 (2n). For n = 8 they start at offsets 2, 10 and 18, and
                        // the last is 16 bytes long.
                        if (!r.u8(1, &n)) return SDK_RECVERR;
                        *pucLen = n;
                        // A size of 0 is a success with no parts, so the three buffers stay as
                        // they were and the caller must look at *pucLen first.
                        if (n == 0) return 0;
                        // Checked before any copy, so a bad size writes no part, though *pucLen
                        // already shows it. pucPart3 needs twice SDK_PAD_KEYINFO_PART_MAX.
                        if (n > SDK_PAD_KEYINFO_PART_MAX || !r.has(2, 4u * n)) return SDK_RECVERR;
                        r.copy(2, n, pucPart1, n);
                        r.copy(2u + n, n, pucPart2, n);
                        return r.copy(2u + 2u * n, 2u * n, pucPart3, 2u * n);
                    }));
}

TARVIX_API s32 sdkDeletKeyById(u8 ucKeyId, u8 ucOption) {
    return pad::simple(cmd::PAD_KEY_DELETE, sp::req(ucKeyId, ucOption));
}

TARVIX_API s32 sdkDataDecEncode(u8 ucKeyId, u8 ucOpt1, u8 ucOpt2, u32* puiLen, u8* pucData, u8 ucExtraLen,
                                const u8* pucExtra) {
    if (puiLen == nullptr || !pad::dataOk(pucData, *puiLen, sp::kMsgBuf - 5) || pucData == nullptr ||
        !pad::keyOk(pucExtra, ucExtraLen))
        return SDK_PARAMERR;
    const std::size_t cap = pad::roundUp(*puiLen, pad::kSm4Block);
    return sp::callWiped(cmd::PAD_DATA_CODE,
                         sp::req(ucKeyId, ucOpt1, ucOpt2, pad::len16(*puiLen), sp::bytes(pucData, *puiLen),
                                 sp::bytes(pucExtra, ucExtraLen))
                             .secret(),
                         sp::kDefaultTimeout, processPadSpRet, sp::onSuccess(sp::rest(pucData, cap, puiLen)));
}

TARVIX_API s32 sdksetAlgMode(u8 ucMode) { return pad::simple(cmd::PAD_SET_ALG, sp::req(ucMode)); }

TARVIX_API s32 sdkgetAlgMode(u8* pucMode) {
    if (pucMode == nullptr) return SDK_PARAMERR;
    return sp::call(cmd::PAD_GET_ALG, sp::req(u8{0}), sp::kDefaultTimeout, processPadSpRet,
                    sp::onSuccess(sp::fixed(pucMode, 1)));
}

TARVIX_API s32 sdkGenerateSM2KeyPair(u8 ucKeyId) { return pad::simple(cmd::PAD_SM2_GENERATE, sp::req(ucKeyId)); }

TARVIX_API s32 sdkExportSM2PublicKey(u8 ucKeyId, u8* pucLen, u8* pucKey) {
    if (pucLen == nullptr || pucKey == nullptr) return SDK_PARAMERR;
    return sp::call(cmd::PAD_SM2_EXPORT, sp::req(ucKeyId), sp::kDefaultTimeout, processPadSpRet,
                    sp::onSuccess([=](const sp::Response& r) {
                        // The length is set even for a key that does not fit, so the caller sees why.
                        u32 n = 0;
                        s32 ret = sp::counted(1, pucKey, SDK_PAD_SM2_PUB_MAX, &n)(r);
                        *pucLen = static_cast<u8>(n);
                        return ret;
                    }));
}

TARVIX_API s32 sdkPublicKeyEncBySM2(u8 ucKeyId, u32 uiLen, const u8* pucData, u32* puiOutLen, u8* pucOut, u8 ucOption) {
    return pad::sm2Row(cmd::PAD_SM2_ENCRYPT, ucKeyId, uiLen, pucData, puiOutLen, pucOut, ucOption);
}

TARVIX_API s32 sdkPrivateKeyDecBySM2(u8 ucKeyId, u32 uiLen, const u8* pucData, u32* puiOutLen, u8* pucOut,
                                     u8 ucOption) {
    return pad::sm2Row(cmd::PAD_SM2_DECRYPT, ucKeyId, uiLen, pucData, puiOutLen, pucOut, ucOption);
}

TARVIX_API s32 sdkGenerateRSAKeyPair(u8 ucKeyId, u16 usParam, u32 uiParam) {
    // The parameters go big-endian after the key id, 1 + 2 + 4 = 7 bytes in all.
    return pad::simple(cmd::PAD_RSA_GENERATE, sp::req(ucKeyId, sp::be16(usParam), sp::be32(uiParam)),
                       pad::kRsaGenerateTimeoutMs);
}

TARVIX_API s32 sdkExportRSAPublicKey(u8 ucKeyId, u32* puiLen, u8* pucKey) {
    if (puiLen == nullptr || pucKey == nullptr) return SDK_PARAMERR;
    return sp::call(cmd::PAD_RSA_EXPORT, sp::req(ucKeyId), pad::kRsaExportTimeoutMs, processPadSpRet,
                    sp::onSuccess(sp::counted(2, pucKey, SDK_PAD_PK_MAX, puiLen)));
}

TARVIX_API s32 sdkLoadSM2KeyById(u8 ucKeyId, u32 uiLen1, const u8* pucKey, u32 uiLen2) {
    // Both lengths count from the start of pucKey, so the buffer must cover the longer one. Only
    // uiLen1 is sent as a length; the second part follows the separator without one.
    if (!pad::keyOk(pucKey, uiLen1) || !pad::keyOk(pucKey, uiLen2)) return SDK_PARAMERR;
    // The second part is the buffer's leading bytes again, exactly as the SP has always received it.
    return pad::simple(cmd::PAD_SM2_LOAD, sp::req(ucKeyId, pad::len8(uiLen1), sp::bytes(pucKey, uiLen1),
                                                  pad::kSm2PartSeparator, sp::bytes(pucKey, uiLen2))
                                              .secret());
}

TARVIX_API s32 sdkLoadRsaPublicKeyById(u8 ucKeyId, u32 uiLen, const u8* pucKey) {
    // The 3 bytes held back are the key id and the two-byte length, which lets this key be longer
    // than a one-byte length could say.
    if (!pad::dataOk(pucKey, uiLen, sp::kMsgBuf - 3)) return SDK_PARAMERR;
    return pad::simple(cmd::PAD_RSA_LOAD, sp::req(ucKeyId, pad::len16(uiLen), sp::bytes(pucKey, uiLen)));
}

TARVIX_API s32 sdkPublicKeyEncByRSAById(u8 ucKeyId, u8 ucOption, u32* puiLen, u8* pucData) {
    return pad::rsaRow(cmd::PAD_RSA_PUBLIC, ucKeyId, ucOption, puiLen, pucData);
}

TARVIX_API s32 sdkPivateKeyDecByRSAById(u8 ucKeyId, u8 ucOption, u32* puiLen, u8* pucData) {
    return pad::rsaRow(cmd::PAD_RSA_PRIVATE, ucKeyId, ucOption, puiLen, pucData);
}

TARVIX_API s32 sdkPadLoadMasterKey(u8 ucIndex, u8 ucOption, u32 uiKeyLen, const u8* pucKey) {
    if (!pad::keyOk(pucKey, uiKeyLen)) return SDK_PARAMERR;
    return pad::simple(cmd::PAD_LOAD_MASTER,
                       sp::req(ucIndex, ucOption, pad::len8(uiKeyLen), sp::bytes(pucKey, uiKeyLen)).secret());
}

TARVIX_API s32 sdkPadLoadWorkingKey(u8 ucSel1, u8 ucSel2, u8 ucSel3, u32 uiKeyLen, const u8* pucKey) {
    if (!pad::keyOk(pucKey, uiKeyLen)) return SDK_PARAMERR;
    return pad::simple(cmd::PAD_LOAD_WORKING,
                       sp::req(ucSel1, ucSel2, ucSel3, pad::len8(uiKeyLen), sp::bytes(pucKey, uiKeyLen)).secret());
}

TARVIX_API s32 sdkPadSetParam(u8 ucParam1, u8 ucParam2) {
    return pad::simple(cmd::PAD_SET_PARAM, sp::req(ucParam1, ucParam2));
}

TARVIX_API s32 sdkPadSendWoringKeySm4(u8 ucSelector, u8, const u8* pucData, u8* pucOut, u32 uiLen) {
    if (!pad::dataOk(pucData, uiLen, sp::kMsgBuf - 3) || pucOut == nullptr) return SDK_PARAMERR;
    return sp::callWiped(cmd::PAD_SM4_WORKING,
                         sp::req(ucSelector, pad::len16(uiLen), sp::bytes(pucData, uiLen)).secret(),
                         sp::kDefaultTimeout, processPadSpRet, sp::always(sp::fixed(pucOut, uiLen)));
}

TARVIX_API s32 sdkPadLoadSM4Masterkey(const u8* pucKeys) {
    if (pucKeys == nullptr) return SDK_PARAMERR;
    // No length is passed or sent: pucKeys must hold SDK_PAD_SM4_KEYS_LEN bytes.
    return pad::simple(cmd::PAD_SM4_MASTERS, sp::req(sp::bytes(pucKeys, SDK_PAD_SM4_KEYS_LEN)).secret());
}

TARVIX_API s32 sdkPadActiveWorkingKey(u8 ucSel1, u8 ucSel2) {
    return pad::simple(cmd::PAD_ACTIVATE, sp::req(ucSel1, ucSel2));
}

TARVIX_API s32 sdkPadEncryptDataNew(u8 ucIndex, const u8* pucData, u16* pusLen, u8* pucOut) {
    if (pusLen == nullptr || !pad::dataOk(pucData, *pusLen, sp::kMsgBuf - 3) || pucOut == nullptr) return SDK_PARAMERR;
    const std::size_t cap = pad::roundUp(*pusLen, pad::kSm4Block);
    return sp::callWiped(cmd::PAD_ENCRYPT_NEW,
                         sp::req(ucIndex, pad::len16(*pusLen), sp::bytes(pucData, *pusLen)).secret(),
                         sp::kDefaultTimeout, processPadSpRet, sp::always([=](const sp::Response& r) {
                             u32 n = 0;
                             s32 ret = sp::rest(pucOut, cap, &n)(r);
                             if (ret == 0) *pusLen = static_cast<u16>(n);
                             return ret;
                         }));
}

TARVIX_API s32 sdkPadMacEncrypt(u8 ucIndex, const u8* pucData, u32 uiLen, u8* pucOut) {
    if (!pad::dataOk(pucData, uiLen, sp::kMsgBuf - 4) || pucOut == nullptr) return SDK_PARAMERR;
    return sp::call(cmd::PAD_MAC_ENCRYPT, sp::req(ucIndex, pad::len16(uiLen), sp::bytes(pucData, uiLen), u8{0}),
                    sp::kDefaultTimeout, processPadSpRet, sp::always(sp::someRest(pucOut, SDK_PAD_MAC_MAX)));
}

TARVIX_API s32 sdkPadGetKeyPair(u8* pucOut32, u8* pucOut64) {
    if (pucOut32 == nullptr || pucOut64 == nullptr) return SDK_PARAMERR;
    return sp::callWiped(cmd::PAD_KEY_PAIR, sp::req().secret(), sp::kDefaultTimeout, processPadSpRet,
                         sp::always([=](const sp::Response& r) {
                             if (!r.has(1, pad::kKeyPairPublic + pad::kKeyPairPrivate)) return SDK_RECVERR;
                             r.copy(1, pad::kKeyPairPublic, pucOut64, pad::kKeyPairPublic);
                             return r.copy(1 + pad::kKeyPairPublic, pad::kKeyPairPrivate, pucOut32,
                                           pad::kKeyPairPrivate);
                         }));
}

TARVIX_API s32 sdkPadTransferEnInit(u8* pucOut1, u8* pucOut2, u8* pucOut3) {
    if (pucOut1 == nullptr || pucOut2 == nullptr || pucOut3 == nullptr) return SDK_PARAMERR;
    return sp::callWiped(cmd::PAD_TRANSFER_INIT, sp::req().secret(), sp::kDefaultTimeout, processPadSpRet,
                         sp::always([=](const sp::Response& r) {
                             if (!r.has(1, pad::kTransfer1 + pad::kTransfer2 + pad::kTransfer3)) return SDK_RECVERR;
                             r.copy(1, pad::kTransfer1, pucOut1, pad::kTransfer1);
                             r.copy(1 + pad::kTransfer1, pad::kTransfer2, pucOut2, pad::kTransfer2);
                             return r.copy(1 + pad::kTransfer1 + pad::kTransfer2, pad::kTransfer3, pucOut3,
                                           pad::kTransfer3);
                         }));
}

TARVIX_API s32 sdkPadSetR2(const u8* pucR2) {
    if (pucR2 == nullptr) return SDK_PARAMERR;
    // SDK_PAD_R2_LEN bytes are read from pucR2, and no length goes with them.
    return pad::simple(cmd::PAD_SET_R2, sp::req(sp::bytes(pucR2, SDK_PAD_R2_LEN)).secret());
}
}
