// Host TLV parameter lists into store records, and stored records back out as TLV.
// Host lists are outside input: a list is checked whole before anything is stored.
#include <cstring>

#include "data/tlv.h"
#include "nalvo/emv_tlv.h"
#include "store/store.h"

namespace {
constexpr u8 kYearDigitsSkipped = 2;  // YYYYMMDD -> YYMMDD
constexpr std::size_t kDateDigits = 8;
constexpr std::size_t kDolMax = 252;
constexpr std::size_t kAppTlvMax = 640;  // every field at its widest, both DOLs full
constexpr std::size_t kCapkTlvMax = 320;

// A checked host list: every object decodes and lies inside it.
class HostList {
public:
    HostList(const u8* data, u32 len) : data_(data), len_(len) {}

    s32 check() const {
        if (data_ == nullptr || len_ == 0 || len_ > EMV_PARAM_LIST_MAX) return EMV_PARAM_ARG_ERR;
        return tlv::walk(data_, len_, [](const tlv::Header&, const u8*) { return true; }) ? 0 : EMV_PARAM_FORMAT_ERR;
    }

    // First object with the tag; false when absent.
    bool find(u32 tag, const u8** value, u32* len) const {
        bool found = false;
        tlv::walk(data_, len_, [&](const tlv::Header& h, const u8* v) {
            if (h.tag != tag) return true;
            *value = v;
            *len = h.len;
            found = true;
            return false;
        });
        return found;
    }

    // Copies the value into a field of width bytes; an absent tag leaves it, a longer value is refused.
    bool take(u32 tag, u8* field, std::size_t width, u8* lenOut = nullptr) const {
        const u8* v = nullptr;
        u32 n = 0;
        if (!find(tag, &v, &n)) return true;
        if (n > width) return false;
        std::memcpy(field, v, n);
        if (lenOut != nullptr) *lenOut = static_cast<u8>(n);
        return true;
    }

    // One-byte fields take the first value byte.
    void takeByte(u32 tag, u8* field) const {
        const u8* v = nullptr;
        u32 n = 0;
        if (find(tag, &v, &n) && n > 0) *field = v[0];
    }

    // Length byte, then the bytes.
    bool takeCounted(u32 tag, u8* field, std::size_t width) const { return take(tag, field + 1, width, field); }

private:
    const u8* data_;
    u32 len_;
};

template <std::size_t N>
bool takeArray(const HostList& l, u32 tag, u8 (&field)[N]) {
    return l.take(tag, field, N);
}

bool takeThreshold(const HostList& l, u32* threshold) {
    const u8* v = nullptr;
    u32 n = 0;
    if (!l.find(0xDF15, &v, &n)) return true;
    if (n > sizeof(u32)) return false;
    u32 t = 0;
    for (u32 i = 0; i < n; ++i) t = (t << 8) | v[i];
    *threshold = t;
    return true;
}

// DF05 carries the expiry as eight ASCII digits YYYYMMDD.
bool takeExpiry(const HostList& l, u8 (&expDate)[3]) {
    const u8* v = nullptr;
    u32 n = 0;
    if (!l.find(0xDF05, &v, &n)) return true;
    if (n != kDateDigits) return false;
    for (u32 i = 0; i < n; ++i) {
        if (v[i] < '0' || v[i] > '9') return false;
    }
    for (std::size_t i = 0; i < sizeof expDate; ++i) {
        const u8* pair = v + kYearDigitsSkipped + 2 * i;
        expDate[i] = static_cast<u8>(((pair[0] - '0') << 4) | (pair[1] - '0'));
    }
    return true;
}

// A record found by the search is replaced in place; an absent one is appended; a store error is returned.
template <typename Rec>
s32 replaceOrAppend(u32 found, u32 absent, u32 index, Rec* rec, u32 (*update)(u32, Rec*), u32 (*save)(Rec*)) {
    if (found == EMV_STORE_OK) return static_cast<s32>(update(index, rec));
    if (found == absent) return static_cast<s32>(save(rec));
    return static_cast<s32>(found);
}

void putBe32(u8* out, u32 v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<u8>(v >> (24 - 8 * i));
}

// Appends TLV objects to a local area sized for the widest record.
template <std::size_t Cap>
class TlvWriter {
public:
    void put(u32 tag, const u8* value, std::size_t len) {
        at_ += sdkEmvPackageTLV(tag, value, static_cast<u32>(len), buf_ + at_);
    }
    void putByte(u32 tag, u8 value) { put(tag, &value, 1); }
    // The caller's buffer either takes the whole list or nothing.
    s32 copyOut(u8* out, u32 size, u32* len) const {
        if (len == nullptr) return EMV_PARAM_ARG_ERR;
        *len = static_cast<u32>(at_);
        if (out == nullptr || at_ > size) return EMV_PARAM_ARG_ERR;
        std::memcpy(out, buf_, at_);
        return 0;
    }

private:
    static_assert(Cap >= 7);
    u8 buf_[Cap];
    std::size_t at_ = 0;
};
}  // namespace

extern "C" {
s32 UpdateAidParam(const u8* pucTlv, u32 uiLen) {
    const HostList l(pucTlv, uiLen);
    if (const s32 r = l.check(); r != 0) return r;
    EmvAppListRec app;
    std::memset(&app, 0, sizeof app);
    l.takeByte(0xDF01, &app.bSelectIndicator);
    l.takeByte(0xDF17, &app.ucTargetPer);
    l.takeByte(0xDF16, &app.ucMaxTargetPer);
    l.takeByte(0xDF18, &app.ucOnlinePINFlag);
    u32 threshold = 0;
    const bool ok = l.take(0x9F06, app.ucAID, sizeof app.ucAID, &app.ucAIDLen) &&
                    takeArray(l, 0x9F1B, app.ucTermFloor) && takeThreshold(l, &threshold) &&
                    takeArray(l, 0xDF11, app.ucTACDefault) && takeArray(l, 0xDF13, app.ucTACDenial) &&
                    takeArray(l, 0xDF12, app.ucTACOnline) && l.takeCounted(0xDF14, app.ucDdol, kDolMax) &&
                    l.takeCounted(0x97, app.ucTdol, kDolMax) && takeArray(l, 0x9F09, app.ucAppVer) &&
                    takeArray(l, 0x9F08, app.ucAppVer) && takeArray(l, 0xDF20, app.ucRFTxnLmt) &&
                    takeArray(l, 0xDF19, app.ucRFFLmt) && takeArray(l, 0xDF21, app.ucRFCVMLmt) &&
                    takeArray(l, 0x9F7B, app.ucEcTTLVal);
    if (!ok) return EMV_PARAM_FORMAT_ERR;
    std::memcpy(&app.uiThreshold, &threshold, sizeof threshold);
    u32 index = 0;
    const u32 found = FindAppListRec(app.ucAID, app.ucAIDLen, &index);
    return replaceOrAppend(found, EMV_STORE_NO_APP, index, &app, UpdateAppListRecFile, SaveAppListRecFile);
}

s32 UpdateCapkParam(const u8* pucTlv, u32 uiLen) {
    const HostList l(pucTlv, uiLen);
    if (const s32 r = l.check(); r != 0) return r;
    EmvCapkRec key;
    std::memset(&key, 0, sizeof key);
    l.takeByte(0x9F22, &key.ucIndex);
    l.takeByte(0xDF06, &key.ucHashInd);
    l.takeByte(0xDF07, &key.ucArithInd);
    const bool ok = takeArray(l, 0x9F06, key.rid) && l.take(0xDF02, key.ucModul, sizeof key.ucModul, &key.ucModulLen) &&
                    l.take(0xDF04, key.ucExponent, sizeof key.ucExponent, &key.ucExponentLen) &&
                    takeExpiry(l, key.ucExpDate) && takeArray(l, 0xDF03, key.ucCheckSum);
    if (!ok) return EMV_PARAM_FORMAT_ERR;
    u32 index = 0;
    const u32 found = FindCapkRec(key.rid, key.ucIndex, &index);
    return replaceOrAppend(found, EMV_STORE_NO_CAPK, index, &key, UpdateCapkFileRec, SaveCapkRecFile);
}

s32 UpdateRevocationList(const u8* pucTlv, u32 uiLen) {
    const HostList l(pucTlv, uiLen);
    if (const s32 r = l.check(); r != 0) return r;
    RevocationListRec rec;
    std::memset(&rec, 0, sizeof rec);
    l.takeByte(0x8F, &rec.ucIndex);
    if (!takeArray(l, 0x9F06, rec.ucRID) || !takeArray(l, 0xDF8105, rec.ucCertiSerial)) return EMV_PARAM_FORMAT_ERR;
    return static_cast<s32>(SaveRevocationListRecFile(&rec));
}

s32 sdkEmvGetAppTLVList(u32 uiIndex, u8* pucOut, u32 uiSize, u32* puiLen) {
    EmvAppListRec app;
    if (const u32 r = ReadAppListRecFile(uiIndex, &app); r != EMV_STORE_OK) return static_cast<s32>(r);
    // Records appended by the bridge carry their own lengths; one past its field is not exported.
    if (app.ucAIDLen > sizeof app.ucAID || app.ucDdol[0] > kDolMax || app.ucTdol[0] > kDolMax)
        return EMV_PARAM_FORMAT_ERR;
    TlvWriter<kAppTlvMax> w;
    u32 threshold = 0;
    std::memcpy(&threshold, &app.uiThreshold, sizeof threshold);
    u8 thresholdBe[4];
    putBe32(thresholdBe, threshold);
    w.put(0x9F06, app.ucAID, app.ucAIDLen);
    w.putByte(0xDF01, app.bSelectIndicator);
    w.putByte(0xDF17, app.ucTargetPer);
    w.putByte(0xDF16, app.ucMaxTargetPer);
    w.put(0x9F1B, app.ucTermFloor, sizeof app.ucTermFloor);
    w.putByte(0xDF18, app.ucOnlinePINFlag);
    w.put(0xDF15, thresholdBe, sizeof thresholdBe);
    w.put(0xDF11, app.ucTACDefault, sizeof app.ucTACDefault);
    w.put(0xDF13, app.ucTACDenial, sizeof app.ucTACDenial);
    w.put(0xDF12, app.ucTACOnline, sizeof app.ucTACOnline);
    w.put(0xDF14, app.ucDdol + 1, app.ucDdol[0]);
    w.put(0x97, app.ucTdol + 1, app.ucTdol[0]);
    w.put(0x9F09, app.ucAppVer, sizeof app.ucAppVer);
    w.put(0xDF20, app.ucRFTxnLmt, sizeof app.ucRFTxnLmt);
    w.put(0xDF19, app.ucRFFLmt, sizeof app.ucRFFLmt);
    w.put(0xDF21, app.ucRFCVMLmt, sizeof app.ucRFCVMLmt);
    w.put(0x9F7B, app.ucEcTTLVal, sizeof app.ucEcTTLVal);
    return w.copyOut(pucOut, uiSize, puiLen);
}

s32 sdkEmvGetCapkTLVList(u32 uiIndex, u8* pucOut, u32 uiSize, u32* puiLen) {
    EmvCapkRec key;
    if (const u32 r = ReadCapkRecFile(uiIndex, &key); r != EMV_STORE_OK) return static_cast<s32>(r);
    if (key.ucModulLen > sizeof key.ucModul || key.ucExponentLen > sizeof key.ucExponent) return EMV_PARAM_FORMAT_ERR;
    TlvWriter<kCapkTlvMax> w;
    w.put(0x9F06, key.rid, sizeof key.rid);
    w.putByte(0x9F22, key.ucIndex);
    w.putByte(0xDF06, key.ucHashInd);
    w.putByte(0xDF07, key.ucArithInd);
    w.put(0xDF02, key.ucModul, key.ucModulLen);
    w.put(0xDF04, key.ucExponent, key.ucExponentLen);
    w.put(0xDF05, key.ucExpDate, sizeof key.ucExpDate);
    w.put(0xDF03, key.ucCheckSum, sizeof key.ucCheckSum);
    return w.copyOut(pucOut, uiSize, puiLen);
}
}
