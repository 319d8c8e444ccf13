// Key provisioning: keys, public keys, serial numbers and customer keys handed to the SP, and
// the library's own transport key. The data formats are the SP's; the library only frames them.
#include <cstring>

#include "common/crypto/wipe.h"
#include "load/commands.h"
#include "system/keys.h"
#include "tarvix/link.h"
#include "tarvix/load.h"

namespace load {
namespace {
// Frames keys, serial numbers and customer keys as single SP commands and copies answers into the
// caller's buffers. Requests carrying secret key material are marked secret, and each command
// names the family that maps its status. Output buffers come without a size, so the caller must
// provide the room fixed by the constants here or by sp::kMsgBuf. sdkUpdataSdkKey is the
// exception: it sends nothing and changes the library's own key in memory.
constexpr std::size_t kPubEncAnswer = 264;
constexpr std::size_t kUnlockAnswer = 256;
constexpr std::size_t kDevKey = 16;
constexpr std::size_t kPukStatus = 5;
constexpr std::size_t kCustomerKey = 64;
constexpr u32 kByteCount = 256;  // counts sent in one byte are taken modulo 256

// Length-prefixed data: 2-byte big-endian length, then the bytes.
sp::Request prefixed(u32 len, const u8* data) {
    // The prefix has two bytes, so a length of 0x10005 would otherwise announce just 5 bytes.
    if (len > 0xFFFF) return sp::req(sp::bytes(nullptr, 1));  // refused, never truncated
    return sp::req(sp::be16(static_cast<std::uint16_t>(len)), sp::bytes(data, len));
}

// A fixed answer of size bytes after the status, whenever a response arrived: what arrived of it,
// zeros in place of what did not, so that no byte the buffer held before (the request) is handed
// back as answer; SDK_RECVERR when it arrived short.
struct Padded {
    void* dst;
    std::size_t size;
    s32 operator()(const sp::Response& r) const {
        const std::size_t n = r.dataLength() < size ? r.dataLength() : size;
        r.copy(1, n, dst, size);
        std::memset(static_cast<u8*>(dst) + n, 0, size - n);
        return n == size ? 0 : SDK_RECVERR;
    }
};
}  // namespace
}  // namespace load

extern "C" {

// The family's status mapping.
TARVIX_API s32 processLoadKeySpRet(u8 ucStatus) { return sp::mapStatus(SDK_LOADERR_BASE, ucStatus); }

TARVIX_API s32 sdkGetPubEncData(u8* pucBuf, u32 uiLen) {
    if (pucBuf == nullptr) return SDK_PARAMERR;
    const u32 n = uiLen % load::kByteCount;
    return sp::call(cmd::KEY_PUB_ENC_DATA, sp::req(sp::bytes(pucBuf, n)).secret(), sp::kDefaultTimeout,
                    processLoadKeySpRet, sp::always(load::Padded{pucBuf, load::kPubEncAnswer}));
}

TARVIX_API s32 sdkDownLoadKey(u32 uiLen, const u8* pucData) {
    return sp::call(cmd::KEY_DOWNLOAD, load::prefixed(uiLen, pucData).secret(), sp::kDefaultTimeout,
                    processLoadKeySpRet);
}

TARVIX_API s32 sdkRequestUnLock(u8* pucOut) {
    if (pucOut == nullptr) return SDK_PARAMERR;
    return sp::call(cmd::KEY_REQUEST_UNLOCK, sp::req().secret(), sp::kDefaultTimeout, processLoadKeySpRet,
                    sp::onSuccess(sp::field(1, load::kUnlockAnswer, pucOut, load::kUnlockAnswer)));
}

TARVIX_API s32 sdkUnLock(u32 uiLen, const u8* pucData) {
    return sp::call(cmd::KEY_UNLOCK, load::prefixed(uiLen, pucData).secret(), sp::kDefaultTimeout, processLoadKeySpRet);
}

TARVIX_API s32 sdkUpdataDevKey(u32 uiLen, const u8* pucKey) {
    if (pucKey == nullptr && uiLen > 0) return SDK_PARAMERR;
    // The SP gets 16 bytes whatever uiLen is: a 10-byte key is followed by six zeros, and of a
    // 24-byte key the first 16 are sent.
    u8 key[load::kDevKey] = {};
    crypto::WipeOnExit<decltype(key)> wipeKey(key);
    std::memcpy(key, pucKey, uiLen < sizeof key ? uiLen : sizeof key);
    return sp::call(cmd::KEY_DEV_KEY, sp::req(sp::bytes(key, sizeof key)).secret(), sp::kDefaultTimeout,
                    processLoadKeySpRet);
}

TARVIX_API s32 sdkDownLoadPubKey(u32 uiLen, const u8* pucData) {
    return sp::call(cmd::KEY_DOWNLOAD_PUB, load::prefixed(uiLen, pucData), sp::kDefaultTimeout, processPadSpRet);
}

TARVIX_API s32 sdkReadPubKey(u32* puiLen, u8* pucBuf) {
    if (puiLen == nullptr || pucBuf == nullptr) return SDK_PARAMERR;
    // No buffer size is passed in, so pucBuf must have sp::kMsgBuf bytes of room.
    return sp::call(cmd::KEY_READ_PUB, sp::req(), sp::kDefaultTimeout, processPadSpRet,
                    sp::always(sp::data(pucBuf, sp::kMsgBuf, puiLen)));
}

TARVIX_API s32 sdkSysSetCustomerSn(const char* pcSn) {
    if (pcSn == nullptr) return SDK_PARAMERR;
    // The text goes without its closing zero and without a length prefix.
    return sp::call(cmd::SN_SET_CUSTOMER, sp::req(sp::bytes(pcSn, std::strlen(pcSn))), sp::kDefaultTimeout,
                    processSysSpRet);
}

TARVIX_API s32 sdkSysDonwLoadSn(const u8* pucData, u32 uiLen) {
    const u32 n = uiLen % load::kByteCount;
    return sp::call(cmd::SN_DOWNLOAD, sp::req(sp::bytes(pucData, n)), sp::kDefaultTimeout, processSysSpRet);
}

TARVIX_API s32 sdkGetPukKeyStatus(u8* pucOut) {
    if (pucOut == nullptr) return SDK_PARAMERR;
    // Unlike UpTo, this asks for a fixed field of five bytes after the status byte.
    return sp::call(cmd::KEY_PUK_STATUS, sp::req(), sp::kDefaultTimeout, processSysSpRet,
                    sp::onSuccess(sp::field(1, load::kPukStatus, pucOut, load::kPukStatus)));
}

// There is no length argument, so pucKey must point to 64 readable bytes.
TARVIX_API s32 sdkVerifyCustomerKey(const u8* pucKey) {
    if (pucKey == nullptr) return SDK_PARAMERR;
    return sp::call(cmd::CUSTOMER_KEY_VERIFY, sp::req(sp::bytes(pucKey, load::kCustomerKey)).secret(),
                    sp::kDefaultTimeout, processSysSpRet);
}

TARVIX_API s32 sdkModifyCustomerKey(const u8* pucOld, const u8* pucNew) {
    if (pucOld == nullptr || pucNew == nullptr) return SDK_PARAMERR;
    // The old key comes first, then the new one, 128 bytes in all.
    return sp::call(cmd::CUSTOMER_KEY_MODIFY,
                    sp::req(sp::bytes(pucOld, load::kCustomerKey), sp::bytes(pucNew, load::kCustomerKey)).secret(),
                    sp::kDefaultTimeout, processSysSpRet);
}

TARVIX_API s32 sdkUpdataSdkKey(u32 uiLen, const u8* pucKey) {
    if (pucKey == nullptr) return SDK_PARAMERR;
    const std::size_t n = uiLen < sizeof desKey ? uiLen : sizeof desKey;
    // The new key is built in full before desKey is touched, so a shorter key leaves no bytes of
    // the previous one behind, and pucKey may even point into desKey. The MPOS fetches decipher
    // with desKey, so the change applies from the next fetch.
    u8 key[sizeof desKey] = {};
    std::memcpy(key, pucKey, n);
    std::memcpy(desKey, key, sizeof desKey);
    crypto::wipe(key, sizeof key);
    return 0;
}
}
