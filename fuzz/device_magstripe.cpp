// Magnetic tracks from outside: texts the caller hands to the parser, and read answers of the
// stripe reader and the MPOS session arriving over the host channel. Every output is exactly its
// stated size on the heap, so a read or write past it is caught.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "host_channel.h"
#include "tarvix/link.h"
#include "tarvix/mag.h"
#include "tarvix/mpos.h"

namespace {

const std::uint8_t* gData = nullptr;
std::size_t gSize = 0;

s32 hostSend(const u8*, u32 size) { return static_cast<s32>(size); }
// The whole input is the answer, bounded by the body buffer.
s32 hostRecv(u8* body, u32) {
    std::size_t n = gSize < 3088 ? gSize : 3088;
    std::memcpy(body, gData, n);
    return static_cast<s32>(n);
}

template <class T>
std::unique_ptr<T[]> exact(std::size_t n) {
    return std::make_unique<T[]>(n);
}

bool digits(const u8* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return false;
    }
    return true;
}

// Three texts split at zero bytes, each in a heap buffer of its own length and a zero.
void parse(const u8* p, std::size_t n) {
    std::unique_ptr<u8[]> t[3];
    std::size_t at = 0;
    for (auto& text : t) {
        std::size_t len = 0;
        while (at + len < n && p[at + len] != 0) ++len;
        text = exact<u8>(len + 1);
        std::memcpy(text.get(), p + at, len);
        text[len] = 0;
        at += len + 1;
        if (at > n) at = n;
    }
    auto pan = exact<u8>(SDK_MAG_PAN_MAX);
    auto exp = exact<u8>(SDK_MAG_EXPIRY_MAX);
    std::memset(pan.get(), 0xEE, SDK_MAG_PAN_MAX);
    s32 ret = sdkMagParseData(t[0].get(), t[1].get(), t[2].get(), pan.get(), exp.get());
    if (ret == 0) {
        std::size_t panLen = strnlen(reinterpret_cast<char*>(pan.get()), SDK_MAG_PAN_MAX);
        if (panLen < 13 || panLen > 19 || !digits(pan.get(), panLen) || exp[4] != 0) abort();
    } else if (ret != SDK_ERR) {
        abort();
    }
}

void read(u8 how) {
    switch (how % 5) {
        case 0: {
            u8 b[3];
            auto t1 = exact<u8>(SDK_MAG_TRACK_MAX), t2 = exact<u8>(SDK_MAG_TRACK_MAX),
                 t3 = exact<u8>(SDK_MAG_TRACK_MAX);
            sdkMagReadData(&b[0], t1.get(), &b[1], t2.get(), &b[2], t3.get());
            break;
        }
        case 1: {
            auto pan = exact<u8>(SDK_MAG_PAN_MAX), exp = exact<u8>(SDK_MAG_EXPIRY_MAX);
            auto t2 = exact<u8>(SDK_MAG_ENC_OUT_MAX), t3 = exact<u8>(SDK_MAG_ENC_OUT_MAX);
            u8 l2 = 0, l3 = 0;
            sdkMagReadEncryptData(pan.get(), exp.get(), &l2, t2.get(), &l3, t3.get(), 0, 0);
            if (l2 > SDK_MAG_ENC_TRACK_MAX || l3 > SDK_MAG_ENC_TRACK_MAX) abort();
            break;
        }
        case 2: {
            auto out = exact<u8>(SDK_MPOS_55_MAX);
            s32 len = 0;
            if (sdkGet55Filed(0, &len, out.get()) == 0 && (len < 0 || len > SDK_MPOS_55_MAX)) abort();
            break;
        }
        case 3: {
            auto out = exact<u8>(SDK_MPOS_TRACK_MAX);
            u8 len = 0;
            sdkGetTrack(0, &len, out.get());
            break;
        }
        default: {
            auto out = exact<u8>(SDK_MPOS_CARDNO_MAX);
            u8 len = 0;
            if (sdkGetCardNo(0, &len, out.get()) == 0 && len >= SDK_MPOS_CARDNO_MAX) abort();
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzhost::useHostChannel(hostSend, hostRecv);
    if (size < 1) return 0;
    // The first byte picks the path: its low bit parsing or a read answer, the rest which read.
    if ((data[0] & 1) == 0) {
        parse(data + 1, size - 1);
        return 0;
    }
    gData = data + 1;
    gSize = size - 1;
    read(static_cast<u8>(data[0] >> 1));
    return 0;
}
