// Host TLV parameter lists into store records, and stored records back out as TLV.
// Host lists are outside input: a list is checked whole before anything is stored.
#include <cstring>

#include "data/tlv.h"
#include "nalvo/debug.h"
#include "nalvo/emv_tlv.h"
#include "store/param_fields.h"
#include "store/store.h"

namespace {
constexpr u8 kYearDigitsSkipped = 2;  // YYYYMMDD -> YYMMDD
constexpr std::size_t kDateDigits = 8;
constexpr std::size_t kAppTlvMax = 640;  // every field at its widest, both DOLs full
constexpr std::size_t kCapkTlvMax = 320;

// A checked host list: every object decodes and lies inside it.
class HostList {
public:
    HostList(const u8* data, u32 len) : data_(data), len_(len) {}

    s32 check(const char* loader) const {
        if (data_ == nullptr || len_ == 0 || len_ > EMV_PARAM_LIST_MAX) return EMV_PARAM_ARG_ERR;
        if (tlv::walk(data_, len_, [](const tlv::Header&, const u8*) { return true; })) return 0;
        sdkPrintfDebug("%s: the list of %u bytes is not whole TLV objects\n", loader, static_cast<unsigned>(len_));
        return EMV_PARAM_FORMAT_ERR;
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

private:
    const u8* data_;
    u32 len_;
};

bool digits(const u8* v, u32 n) {
    for (u32 i = 0; i < n; ++i) {
        if (v[i] < '0' || v[i] > '9') return false;
    }
    return true;
}

// One field from the list into the record; an absent tag leaves the field, a value it cannot
// hold is refused.
bool take(const HostList& l, const param::Field& f, u8* rec) {
    const u8* v = nullptr;
    u32 n = 0;
    if (f.in == param::Form::kNone || !l.find(f.tag, &v, &n)) return true;
    u8* field = rec + f.offset;
    switch (f.in) {
        case param::Form::kByte:
            if (n > 0) *field = v[0];
            return true;
        case param::Form::kFixed:
            if (n > f.width) return false;
            std::memcpy(field, v, n);
            return true;
        case param::Form::kCounted:
            if (n > f.width) return false;
            field[0] = static_cast<u8>(n);
            std::memcpy(field + 1, v, n);
            return true;
        case param::Form::kSized:
            if (n > f.width) return false;
            rec[f.lenOffset] = static_cast<u8>(n);
            std::memcpy(field, v, n);
            return true;
        case param::Form::kBe32: {
            if (n > sizeof(u32)) return false;
            u32 t = 0;
            for (u32 i = 0; i < n; ++i) t = (t << 8) | v[i];
            std::memcpy(field, &t, sizeof t);  // the record is packed
            return true;
        }
        case param::Form::kAsciiDate:
            if (n != kDateDigits || !digits(v, n)) return false;
            for (std::size_t i = 0; i < f.width; ++i) {
                const u8* pair = v + kYearDigitsSkipped + 2 * i;
                field[i] = static_cast<u8>(((pair[0] - '0') << 4) | (pair[1] - '0'));
            }
            return true;
        case param::Form::kNone:
            break;
    }
    return true;
}

// The debug line that names the refused value: a -9 alone does not say which of a dozen tags it was.
void logRefused(const char* loader, const HostList& l, const param::Field& f) {
    const u8* v = nullptr;
    u32 n = 0;
    l.find(f.tag, &v, &n);
    if (f.in == param::Form::kAsciiDate) {
        sdkPrintfDebug("%s: tag %X refused: %u bytes, 8 ASCII digits YYYYMMDD expected\n", loader,
                       static_cast<unsigned>(f.tag), static_cast<unsigned>(n));
    } else {
        sdkPrintfDebug("%s: tag %X refused: %u bytes, at most %u expected\n", loader, static_cast<unsigned>(f.tag),
                       static_cast<unsigned>(n), static_cast<unsigned>(f.width));
    }
}

// Every field the table imports; false at the first value a field cannot hold.
bool takeAll(const char* loader, const HostList& l, param::Table t, void* rec) {
    for (std::size_t i = 0; i < t.count; ++i) {
        if (!take(l, t.rows[i], static_cast<u8*>(rec))) {
            logRefused(loader, l, t.rows[i]);
            return false;
        }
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
    // Every field the table exports; false (nothing to be trusted) when a stored length is
    // past its field, as in a record appended by the bridge.
    bool putAll(param::Table t, const void* record) {
        const u8* rec = static_cast<const u8*>(record);
        for (std::size_t i = 0; i < t.count; ++i) {
            const param::Field& f = t.rows[i];
            const u8* field = rec + f.offset;
            switch (f.out) {
                case param::Form::kNone:
                case param::Form::kAsciiDate:
                    break;
                case param::Form::kByte:
                    putByte(f.tag, field[0]);
                    break;
                case param::Form::kFixed:
                    put(f.tag, field, f.width);
                    break;
                case param::Form::kCounted:
                    if (field[0] > f.width) return false;
                    put(f.tag, field + 1, field[0]);
                    break;
                case param::Form::kSized:
                    if (rec[f.lenOffset] > f.width) return false;
                    put(f.tag, field, rec[f.lenOffset]);
                    break;
                case param::Form::kBe32: {
                    u32 v = 0;
                    std::memcpy(&v, field, sizeof v);
                    u8 be[sizeof v];
                    putBe32(be, v);
                    put(f.tag, be, sizeof be);
                    break;
                }
            }
        }
        return true;
    }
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
    if (const s32 r = l.check(__func__); r != 0) return r;
    EmvAppListRec app;
    std::memset(&app, 0, sizeof app);
    if (!takeAll(__func__, l, param::appFields(), &app)) return EMV_PARAM_FORMAT_ERR;
    u32 index = 0;
    const u32 found = FindAppListRec(app.ucAID, app.ucAIDLen, &index);
    return replaceOrAppend(found, EMV_STORE_NO_APP, index, &app, UpdateAppListRecFile, SaveAppListRecFile);
}

s32 UpdateCapkParam(const u8* pucTlv, u32 uiLen) {
    const HostList l(pucTlv, uiLen);
    if (const s32 r = l.check(__func__); r != 0) return r;
    EmvCapkRec key;
    std::memset(&key, 0, sizeof key);
    if (!takeAll(__func__, l, param::capkFields(), &key)) return EMV_PARAM_FORMAT_ERR;
    u32 index = 0;
    const u32 found = FindCapkRec(key.rid, key.ucIndex, &index);
    return replaceOrAppend(found, EMV_STORE_NO_CAPK, index, &key, UpdateCapkFileRec, SaveCapkRecFile);
}

s32 UpdateRevocationList(const u8* pucTlv, u32 uiLen) {
    const HostList l(pucTlv, uiLen);
    if (const s32 r = l.check(__func__); r != 0) return r;
    RevocationListRec rec;
    std::memset(&rec, 0, sizeof rec);
    if (!takeAll(__func__, l, param::revocationFields(), &rec)) return EMV_PARAM_FORMAT_ERR;
    return static_cast<s32>(SaveRevocationListRecFile(&rec));
}

s32 sdkEmvGetAppTLVList(u32 uiIndex, u8* pucOut, u32 uiSize, u32* puiLen) {
    EmvAppListRec app;
    if (const u32 r = ReadAppListRecFile(uiIndex, &app); r != EMV_STORE_OK) return static_cast<s32>(r);
    TlvWriter<kAppTlvMax> w;
    if (!w.putAll(param::appFields(), &app)) return EMV_PARAM_FORMAT_ERR;
    return w.copyOut(pucOut, uiSize, puiLen);
}

s32 sdkEmvGetCapkTLVList(u32 uiIndex, u8* pucOut, u32 uiSize, u32* puiLen) {
    EmvCapkRec key;
    if (const u32 r = ReadCapkRecFile(uiIndex, &key); r != EMV_STORE_OK) return static_cast<s32>(r);
    TlvWriter<kCapkTlvMax> w;
    if (!w.putAll(param::capkFields(), &key)) return EMV_PARAM_FORMAT_ERR;
    return w.copyOut(pucOut, uiSize, puiLen);
}
}
