// Arbitrary SP answers for the Mifare, NTAG, DESFire and memory-card calls, over the host
// channel. Every output is exactly its stated capacity on the heap, so a write past it is caught;
// a success must never report more than the output holds.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "host_channel.h"
#include "tarvix/desfire.h"
#include "tarvix/link.h"
#include "tarvix/memcard.h"
#include "tarvix/mifare.h"

namespace {

const std::uint8_t* gData = nullptr;
std::size_t gSize = 0;
std::size_t gPos = 0;

u8 next() { return gPos < gSize ? gData[gPos++] : 0; }

s32 hostSend(const u8*, u32 size) { return static_cast<s32>(size); }
// An answer: its length from two input bytes, bounded by the body buffer, then that many bytes.
s32 hostRecv(u8* body, u32) {
    std::size_t n = ((static_cast<std::size_t>(next()) << 8) | next()) % (3088 + 1);
    std::size_t k = 0;
    while (k < n && gPos < gSize) body[k++] = gData[gPos++];
    return static_cast<s32>(k);
}

std::unique_ptr<u8[]> exact(std::size_t n) { return std::make_unique<u8[]>(n == 0 ? 1 : n); }

void call(u8 how) {
    const u8 a = next(), b = next();
    const u8 three[] = {a, b, 0};
    switch (how % 12) {
        case 0:
            sdkMifReadBlock(a, exact(SDK_MIF_BLOCK_LEN).get());
            break;
        case 1: {
            const u8 count = b % (SDK_MFP_L3_READ_MAX + 1);
            sdkMfPlusL3Read(a, count, exact(count * SDK_MIF_BLOCK_LEN).get());
            break;
        }
        case 2: {
            auto data = exact(b);
            sdkMfPlusL3Write(a, b, data.get());
            break;
        }
        case 3: {
            const u8 start = a < b ? a : b, end = a < b ? b : a;
            u32 len = 0;
            s32 ret = sdkNtagFastRead(start, end, exact((end - start + 1u) * SDK_NTAG_PAGE_LEN).get(), &len);
            if (ret == 0 && len > (end - start + 1u) * SDK_NTAG_PAGE_LEN) abort();
            break;
        }
        case 4: {
            // A length of a bytes (0: the whole file, up to a full answer).
            const u8 len[] = {a, 0, 0};
            sdkDesfireReadData(1, three, len, exact(a != 0 ? a : SDK_DESFIRE_DATA_MAX).get());
            break;
        }
        case 5:
            sdkDesfireReadRecordsExtend(1, b & 3, three, three, exact(SDK_DESFIRE_DATA_MAX).get());
            break;
        case 6: {
            u32 len = 0;
            s32 ret = sdkDesfireGetApplicationIDs(exact(SDK_DESFIRE_DATA_MAX).get(), &len);
            if (ret == 0 && len > SDK_DESFIRE_DATA_MAX) abort();
            break;
        }
        case 7: {
            auto uid = exact(SDK_DESFIRE_UID_BUF);
            if (sdkDesfireGetCardUID(uid.get()) == 0 && uid[0] >= SDK_DESFIRE_UID_BUF) abort();
            sdkDesfireGetVersion(exact(SDK_DESFIRE_VERSION_LEN).get());
            break;
        }
        case 8: {
            const u32 len = ((static_cast<u32>(a) << 8) | b) % (SDK_MEMCARD_READ_MAX + 1);
            sdkSle4428ReadData(0, 0, len, exact(len).get());
            break;
        }
        case 9:
            sdkSle4442ReadData(0, a, b, exact(b).get());
            break;
        case 10: {
            const u32 len = ((static_cast<u32>(a) << 8) | b) % (SDK_AT88SC1604_READ_MAX + 1);
            sdkAt88sc1604ReadData(0, 0, len, exact(len).get());
            break;
        }
        default:
            sdkSle4442ReadErrCounterAndKey(0, exact(SDK_SLE4442_COUNTER_LEN).get());
            sdkSle4442ReadPerso(0, exact(SDK_SLE4442_PERSO_LEN).get());
            sdkAt88sc1608ReadFuse(0, exact(SDK_MEMCARD_FUSE_LEN).get());
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzhost::useHostChannel(hostSend, hostRecv);
    if (size < 1) return 0;
    gData = data + 1;
    gSize = size - 1;
    gPos = 0;
    call(data[0]);
    return 0;
}
