// Memory cards (class 0x01): one SP command per card function, the slot first in every request.
// The SP drives the card; the library frames addresses, lengths and codes and copies what it reads.
#include "link/exchange.h"
#include "tarvix/memcard.h"

namespace cards {
namespace {

// Receive timeout in milliseconds shared by every command here: call and read both pass it, so an
// erase gets no more time than an init.
constexpr u32 kMemoryMs = 3000;
// Largest value two bytes can carry. Addresses, lengths and AT88SC1604 zones are compared with it
// before they are cast to 16 bits, because the cast alone would turn 0x10000 into 0 and address
// another place on the card without any error.
constexpr u32 kWide = 0xFFFF;  // two-byte addresses and lengths

namespace mc {
// Each pair is the command class and the function within it: SLE4442_VERIFY is class 0x01,
// function 0x21. The class is the same throughout these tables, so the function code alone tells
// the commands apart and a new entry needs an unused one.
constexpr sp::Cmd SLE4442_INIT{0x01, 0x20}, SLE4442_VERIFY{0x01, 0x21}, SLE4442_READ{0x01, 0x22},
    SLE4442_WRITE{0x01, 0x23}, SLE4442_READ_PERSO{0x01, 0x24}, SLE4442_WRITE_PERSO{0x01, 0x25},
    SLE4442_CHANGE_KEY{0x01, 0x26}, SLE4442_COUNTER{0x01, 0x27};
constexpr sp::Cmd SLE4428_INIT{0x01, 0x30}, SLE4428_VERIFY{0x01, 0x31}, SLE4428_READ{0x01, 0x32},
    SLE4428_WRITE{0x01, 0x33}, SLE4428_READ_PERSO{0x01, 0x34}, SLE4428_WRITE_PERSO{0x01, 0x35},
    SLE4428_CHANGE_KEY{0x01, 0x36}, SLE4428_COUNTER{0x01, 0x37};
constexpr sp::Cmd AT24_INIT{0x01, 0x3A}, AT24_READ{0x01, 0x3B}, AT24_WRITE{0x01, 0x3C};
constexpr sp::Cmd AT102_INIT{0x01, 0x60}, AT102_VERIFY{0x01, 0x61}, AT102_READ{0x01, 0x62},
    AT102_PERSO_ERASE{0x01, 0x63}, AT102_ERASE1{0x01, 0x64}, AT102_ERASE2{0x01, 0x65}, AT102_WRITE{0x01, 0x66},
    AT102_CHANGE_KEY{0x01, 0x67}, AT102_PERSONAL{0x01, 0x68}, AT102_FUSE{0x01, 0x69};
constexpr sp::Cmd AT1608_INIT{0x01, 0x70}, AT1608_VERIFY{0x01, 0x71}, AT1608_READ{0x01, 0x72}, AT1608_WRITE{0x01, 0x73},
    AT1608_READ_FUSE{0x01, 0x74}, AT1608_WRITE_FUSE{0x01, 0x75}, AT1608_AUTH_INIT{0x01, 0x76}, AT1608_AUTH{0x01, 0x77},
    AT1608_CHANGE_KEY{0x01, 0x78};
constexpr sp::Cmd AT1604_INIT{0x01, 0x80}, AT1604_VERIFY{0x01, 0x81}, AT1604_READ{0x01, 0x82}, AT1604_WRITE{0x01, 0x83},
    AT1604_ERASE{0x01, 0x84}, AT1604_CHANGE_KEY{0x01, 0x85}, AT1604_PERSONAL{0x01, 0x86};
constexpr sp::Cmd AT153_INIT{0x01, 0x90}, AT153_VERIFY{0x01, 0x91}, AT153_READ{0x01, 0x92}, AT153_WRITE{0x01, 0x93},
    AT153_READ_FUSE{0x01, 0x94}, AT153_WRITE_FUSE{0x01, 0x95}, AT153_AUTH_INIT{0x01, 0x96}, AT153_AUTH{0x01, 0x97},
    AT153_CHANGE_KEY{0x01, 0x98};
}  // namespace mc

// Serves the commands whose answer is only a status. A request that is not ok never reaches the SP
// and comes back as SDK_PARAMERR; otherwise processIcSpRet turns the status into the return value.
s32 call(sp::Cmd c, const sp::Request& r) { return r.ok() ? sp::call(c, r, kMemoryMs, processIcSpRet) : SDK_PARAMERR; }

// Exactly n bytes of the answer into out, on success; fewer is SDK_RECVERR.
s32 read(sp::Cmd c, const sp::Request& r, u8* out, std::size_t n) {
    // Checked even for n = 0, so a zero-length read still needs a real pointer and a null one is
    // refused before anything is sent.
    if (out == nullptr) return SDK_PARAMERR;
    // Data starts at offset 1, behind the status byte: for n = 16, bytes 1 to 16 of the answer are
    // copied. n is both the amount wanted and the room in out, so the copy cannot overrun it. With
    // n = 0 the command still goes out, and success returns 0 without touching out.
    return sp::call(c, r, kMemoryMs, processIcSpRet, sp::onSuccess([=](const sp::Response& rsp) {
                        return n == 0 ? static_cast<s32>(0) : rsp.copy(1, n, out, n);
                    }));
}

// A code or key of n bytes: the request is secret.
s32 code(sp::Cmd c, const sp::Request& lead, const u8* key, std::size_t n) {
    // n is fixed by each caller and the API takes no key length, so a null pointer is the only bad
    // key that can be detected here; a shorter buffer would be read past its end.
    if (key == nullptr) return SDK_PARAMERR;
    // lead is const, so the key is appended to a copy. The lead fields go first and the key last,
    // with no length byte between them. A key sent through bytesIn or a write helper instead would
    // travel in a request that is not marked secret.
    sp::Request r = lead;
    r.bytes(key, n).secret();
    return call(c, r);
}

// Sends the slot and then exactly n bytes. No length is framed, so n has to match what the SP
// expects for that command.
s32 bytesIn(sp::Cmd c, u8 slot, const u8* data, std::size_t n) {
    if (data == nullptr) return SDK_PARAMERR;
    return call(c, sp::req(slot, sp::bytes(data, n)));
}

// The two-byte cards: address and length big-endian, refused when they do not fit.
bool wide(u32 addr, u32 len) { return addr <= kWide && len <= kWide; }

// The casts drop high bits silently, so the caller must have passed wide first, as
// sdkAt88sc1604EraseData does. Address 0x0123 with length 16 gives the slot followed by 01 23 00
// 10.
sp::Request wideHead(u8 slot, u32 addr, u32 len) {
    return sp::req(slot, sp::be16(static_cast<std::uint16_t>(addr)), sp::be16(static_cast<std::uint16_t>(len)));
}

// head already holds what goes before the address: the slot, plus a type byte for AT24. It is
// taken by value, so the address and length can be appended to it directly. For slot 0, type 2,
// address 0x0100 and length 8 the request is 00 02 01 00 00 08.
s32 wideRead(sp::Cmd c, sp::Request head, u32 addr, u32 len, u32 max, u8* out) {
    // Must come before the casts below. max is the read limit of the card family, tighter checks
    // than 16 bits being the caller's choice. Address and length are tested one by one; their sum
    // is not looked at here.
    if (!wide(addr, len) || len > max) return SDK_PARAMERR;
    head.be16(static_cast<std::uint16_t>(addr)).be16(static_cast<std::uint16_t>(len));
    return read(c, head, out, len);
}

// Same frame as wideRead with the data appended, but without a per-family limit: a length up to
// 0xFFFF passes this test, and a request that is then not ok is refused in call.
s32 wideWrite(sp::Cmd c, sp::Request head, u32 addr, u32 len, const u8* data) {
    // Null data is accepted only together with length 0, which still sends a command with an empty
    // payload.
    if (!wide(addr, len) || (data == nullptr && len != 0)) return SDK_PARAMERR;
    head.be16(static_cast<std::uint16_t>(addr)).be16(static_cast<std::uint16_t>(len)).bytes(data, len);
    return call(c, head);
}

// The one-byte form of wideWrite. The u8 parameters already keep address and length within 0 to
// 255, so only the pointer needs a test.
s32 narrowWrite(sp::Cmd c, sp::Request head, u8 addr, u8 len, const u8* data) {
    if (data == nullptr && len != 0) return SDK_PARAMERR;
    head.u8(addr).u8(len).bytes(data, len);
    return call(c, head);
}

// out is checked in read, before anything is sent. A length of 255 asks for 255 bytes after the
// status; fewer is an error there.
s32 narrowRead(sp::Cmd c, sp::Request head, u8 addr, u8 len, u8* out) {
    head.u8(addr).u8(len);
    return read(c, head, out, len);
}

// Indexed by the zone character minus '0', so zone '1' selects 6 bytes. The last two lengths equal
// those sent by the two erase functions, 6 and 4.
constexpr std::size_t kAt102KeyLen[] = {2, 6, 4};  // zones '0', '1', '2'

}  // namespace
}  // namespace cards

using namespace cards;

extern "C" {

// ---- AT24Cxx ------------------------------------------------------------------------------------

TARVIX_API s32 sdkAt24xxInit(u8 ucSlot) { return call(mc::AT24_INIT, sp::req(ucSlot)); }
// The type byte travels between slot and address and is passed through unchecked.
TARVIX_API s32 sdkAt24xxReadData(u8 ucSlot, u8 ucType, u32 uiAddr, u32 uiLen, u8* pucOut) {
    return wideRead(mc::AT24_READ, sp::req(ucSlot, ucType), uiAddr, uiLen, SDK_MEMCARD_READ_MAX, pucOut);
}
TARVIX_API s32 sdkAt24xxWriteData(u8 ucSlot, u8 ucType, u32 uiAddr, u32 uiLen, const u8* pucData) {
    return wideWrite(mc::AT24_WRITE, sp::req(ucSlot, ucType), uiAddr, uiLen, pucData);
}

// ---- AT88SC102 ----------------------------------------------------------------------------------

TARVIX_API s32 sdkAt88sc102Init(u8 ucSlot) { return call(mc::AT102_INIT, sp::req(ucSlot)); }
// The card family fixes the code length: 2 bytes here and for SLE4428, 3 for AT88SC153, AT88SC1608
// and SLE4442. The caller's buffer must hold at least that many.
TARVIX_API s32 sdkAt88sc102VerifyKey(u8 ucSlot, const u8* pucKey) {
    return code(mc::AT102_VERIFY, sp::req(ucSlot), pucKey, 2);
}
TARVIX_API s32 sdkAt88sc102ReadData(u8 ucSlot, u8 ucAddr, u8 ucLen, u8* pucOut) {
    return narrowRead(mc::AT102_READ, sp::req(ucSlot), ucAddr, ucLen, pucOut);
}
// Two bytes sent through code, so this request is marked secret like a key.
TARVIX_API s32 sdkAt88sc102BefPersonaldErase(u8 ucSlot, const u8* pucData) {
    return code(mc::AT102_PERSO_ERASE, sp::req(ucSlot), pucData, 2);
}
TARVIX_API s32 sdkAt88sc102EraseApData1(u8 ucSlot, const u8* pucKey) {
    return code(mc::AT102_ERASE1, sp::req(ucSlot), pucKey, 6);
}
// The selector goes between the slot and the 4-byte key and is forwarded as given.
TARVIX_API s32 sdkAt88sc102EraseApData2(u8 ucSlot, u8 ucSelector, const u8* pucKey) {
    return code(mc::AT102_ERASE2, sp::req(ucSlot, ucSelector), pucKey, 4);
}
TARVIX_API s32 sdkAt88sc102WriteData(u8 ucSlot, u8 ucAddr, u8 ucLen, const u8* pucData) {
    return narrowWrite(mc::AT102_WRITE, sp::req(ucSlot), ucAddr, ucLen, pucData);
}
TARVIX_API s32 sdkAt88sc102ChangeKey(u8 ucSlot, u8 ucZone, const u8* pucKey) {
    // The zone is an ASCII digit, not a number: 1 is refused while '1' (0x31) is accepted. The
    // test also guards the table index below, since '3' would read past its three entries.
    if (ucZone < '0' || ucZone > '2') return SDK_AT88SC102_ZONE_ERR;
    return code(mc::AT102_CHANGE_KEY, sp::req(ucSlot, ucZone), pucKey, kAt102KeyLen[ucZone - '0']);
}
TARVIX_API s32 sdkAt88sc102Personal(u8 ucSlot, u8 ucValue) {
    return call(mc::AT102_PERSONAL, sp::req(ucSlot, ucValue));
}
TARVIX_API s32 sdkAt88sc102Fuse(u8 ucSlot, u8 ucValue) { return call(mc::AT102_FUSE, sp::req(ucSlot, ucValue)); }

// ---- AT88SC153 and AT88SC1608: zones, fuses and the authentication ----------------------------------

TARVIX_API s32 sdkAt88sc153Init(u8 ucSlot) { return call(mc::AT153_INIT, sp::req(ucSlot)); }
// The zone precedes the 3-byte key and is not range-checked here. AT88SC1608 uses the same frames
// as this family, differing only in the function code.
TARVIX_API s32 sdkAt88sc153VerifyKey(u8 ucSlot, u8 ucZone, const u8* pucKey) {
    return code(mc::AT153_VERIFY, sp::req(ucSlot, ucZone), pucKey, 3);
}
TARVIX_API s32 sdkAt88sc153ReadData(u8 ucSlot, u8 ucZone, u8 ucAddr, u8 ucLen, u8* pucOut) {
    return narrowRead(mc::AT153_READ, sp::req(ucSlot, ucZone), ucAddr, ucLen, pucOut);
}
TARVIX_API s32 sdkAt88sc153WriteData(u8 ucSlot, u8 ucZone, u8 ucAddr, u8 ucLen, const u8* pucData) {
    return narrowWrite(mc::AT153_WRITE, sp::req(ucSlot, ucZone), ucAddr, ucLen, pucData);
}
// The whole fuse area is read at once: exactly SDK_MEMCARD_FUSE_LEN bytes have to arrive, and
// pucOut must have room for them.
TARVIX_API s32 sdkAt88sc153ReadFuse(u8 ucSlot, u8* pucOut) {
    return read(mc::AT153_READ_FUSE, sp::req(ucSlot), pucOut, SDK_MEMCARD_FUSE_LEN);
}
TARVIX_API s32 sdkAt88sc153WriteFuse(u8 ucSlot) { return call(mc::AT153_WRITE_FUSE, sp::req(ucSlot)); }
// Init and the authentication itself are two separate commands with the same frame. Nothing in the
// library records that the first one ran, so their order is up to the caller.
TARVIX_API s32 sdkAt88sc153AuthenticationInit(u8 ucSlot, const u8* pucData) {
    return bytesIn(mc::AT153_AUTH_INIT, ucSlot, pucData, SDK_MEMCARD_AUTH_LEN);
}
TARVIX_API s32 sdkAt88sc153Authentication(u8 ucSlot, const u8* pucData) {
    return bytesIn(mc::AT153_AUTH, ucSlot, pucData, SDK_MEMCARD_AUTH_LEN);
}
TARVIX_API s32 sdkAt88sc153ChangeKey(u8 ucSlot, u8 ucZone, const u8* pucKey) {
    return code(mc::AT153_CHANGE_KEY, sp::req(ucSlot, ucZone), pucKey, 3);
}

TARVIX_API s32 sdkAt88sc1608Init(u8 ucSlot) { return call(mc::AT1608_INIT, sp::req(ucSlot)); }
TARVIX_API s32 sdkAt88sc1608VerifyKey(u8 ucSlot, u8 ucZone, const u8* pucKey) {
    return code(mc::AT1608_VERIFY, sp::req(ucSlot, ucZone), pucKey, 3);
}
TARVIX_API s32 sdkAt88sc1608ReadData(u8 ucSlot, u8 ucZone, u8 ucAddr, u8 ucLen, u8* pucOut) {
    return narrowRead(mc::AT1608_READ, sp::req(ucSlot, ucZone), ucAddr, ucLen, pucOut);
}
TARVIX_API s32 sdkAt88sc1608WriteData(u8 ucSlot, u8 ucZone, u8 ucAddr, u8 ucLen, const u8* pucData) {
    return narrowWrite(mc::AT1608_WRITE, sp::req(ucSlot, ucZone), ucAddr, ucLen, pucData);
}
TARVIX_API s32 sdkAt88sc1608ReadFuse(u8 ucSlot, u8* pucOut) {
    return read(mc::AT1608_READ_FUSE, sp::req(ucSlot), pucOut, SDK_MEMCARD_FUSE_LEN);
}
TARVIX_API s32 sdkAt88sc1608WriteFuse(u8 ucSlot) { return call(mc::AT1608_WRITE_FUSE, sp::req(ucSlot)); }
TARVIX_API s32 sdkAt88sc1608AuthenticationInit(u8 ucSlot, const u8* pucData) {
    return bytesIn(mc::AT1608_AUTH_INIT, ucSlot, pucData, SDK_MEMCARD_AUTH_LEN);
}
TARVIX_API s32 sdkAt88sc1608Authentication(u8 ucSlot, const u8* pucData) {
    return bytesIn(mc::AT1608_AUTH, ucSlot, pucData, SDK_MEMCARD_AUTH_LEN);
}
TARVIX_API s32 sdkAt88sc1608ChangeKey(u8 ucSlot, u8 ucZone, const u8* pucKey) {
    return code(mc::AT1608_CHANGE_KEY, sp::req(ucSlot, ucZone), pucKey, 3);
}

// ---- AT88SC1604: two-byte zones, addresses and lengths ---------------------------------------------

TARVIX_API s32 sdkAt88sc1604Init(u8 ucSlot) { return call(mc::AT1604_INIT, sp::req(ucSlot)); }
// The zone takes two bytes here, unlike the single byte of the families above. It is tested before
// the cast so that 0x10001 is refused instead of becoming zone 1.
TARVIX_API s32 sdkAt88sc1604VerifyKey(u8 ucSlot, u32 uiZone, const u8* pucKey) {
    if (uiZone > kWide) return SDK_PARAMERR;
    return code(mc::AT1604_VERIFY, sp::req(ucSlot, sp::be16(static_cast<std::uint16_t>(uiZone))), pucKey, 2);
}
// Has its own read limit, while the AT24 and SLE4428 reads share SDK_MEMCARD_READ_MAX.
TARVIX_API s32 sdkAt88sc1604ReadData(u8 ucSlot, u32 uiAddr, u32 uiLen, u8* pucOut) {
    return wideRead(mc::AT1604_READ, sp::req(ucSlot), uiAddr, uiLen, SDK_AT88SC1604_READ_MAX, pucOut);
}
TARVIX_API s32 sdkAt88sc1604WriteData(u8 ucSlot, u32 uiAddr, u32 uiLen, const u8* pucData) {
    return wideWrite(mc::AT1604_WRITE, sp::req(ucSlot), uiAddr, uiLen, pucData);
}
// No data follows the length, so the range test is made here rather than in a read or write
// helper.
TARVIX_API s32 sdkAt88sc1604EraseData(u8 ucSlot, u32 uiAddr, u32 uiLen) {
    if (!wide(uiAddr, uiLen)) return SDK_PARAMERR;
    return call(mc::AT1604_ERASE, wideHead(ucSlot, uiAddr, uiLen));
}
TARVIX_API s32 sdkAt88sc1604ChangeKey(u8 ucSlot, u32 uiZone, const u8* pucKey) {
    if (uiZone > kWide) return SDK_PARAMERR;
    return code(mc::AT1604_CHANGE_KEY, sp::req(ucSlot, sp::be16(static_cast<std::uint16_t>(uiZone))), pucKey, 2);
}
TARVIX_API s32 sdkAt88sc1604Personal(u8 ucSlot, u8 ucValue) {
    return call(mc::AT1604_PERSONAL, sp::req(ucSlot, ucValue));
}

// ---- SLE4428 ------------------------------------------------------------------------------------

TARVIX_API s32 sdkSle4428Init(u8 ucSlot) { return call(mc::SLE4428_INIT, sp::req(ucSlot)); }
TARVIX_API s32 sdkSle4428VerifyKey(u8 ucSlot, const u8* pucCode) {
    return code(mc::SLE4428_VERIFY, sp::req(ucSlot), pucCode, 2);
}
TARVIX_API s32 sdkSle4428ReadData(u8 ucSlot, u32 uiAddr, u32 uiLen, u8* pucOut) {
    return wideRead(mc::SLE4428_READ, sp::req(ucSlot), uiAddr, uiLen, SDK_MEMCARD_READ_MAX, pucOut);
}
TARVIX_API s32 sdkSle4428WriteData(u8 ucSlot, u32 uiAddr, u32 uiLen, const u8* pucData) {
    return wideWrite(mc::SLE4428_WRITE, sp::req(ucSlot), uiAddr, uiLen, pucData);
}
// Same frame and limit as the plain read; only the command differs, so the layout of the returned
// bytes is decided by the SP.
TARVIX_API s32 sdkSle4428ReadPerso(u8 ucSlot, u32 uiAddr, u32 uiLen, u8* pucOut) {
    return wideRead(mc::SLE4428_READ_PERSO, sp::req(ucSlot), uiAddr, uiLen, SDK_MEMCARD_READ_MAX, pucOut);
}
TARVIX_API s32 sdkSle4428WriteDataWithPerso(u8 ucSlot, u32 uiAddr, u32 uiLen, const u8* pucData) {
    return wideWrite(mc::SLE4428_WRITE_PERSO, sp::req(ucSlot), uiAddr, uiLen, pucData);
}
TARVIX_API s32 sdkSle4428ChangeKey(u8 ucSlot, const u8* pucCode) {
    return code(mc::SLE4428_CHANGE_KEY, sp::req(ucSlot), pucCode, 2);
}
// The answer carries the code bytes: the exchange is secret.
TARVIX_API s32 sdkSle4428ReadErrCounterAndKey(u8 ucSlot, u8* pucOut) {
    // Marked secret before it is handed to read, because read, unlike code, leaves the request as
    // it finds it.
    return read(mc::SLE4428_COUNTER, sp::req(ucSlot).secret(), pucOut, SDK_SLE4428_COUNTER_LEN);
}

// ---- SLE4442 ------------------------------------------------------------------------------------

TARVIX_API s32 sdkSle4442Init(u8 ucSlot) { return call(mc::SLE4442_INIT, sp::req(ucSlot)); }
TARVIX_API s32 sdkSle4442VerifyKey(u8 ucSlot, const u8* pucCode) {
    return code(mc::SLE4442_VERIFY, sp::req(ucSlot), pucCode, 3);
}
// This family uses one-byte addresses and lengths, so 255 bytes is the most that one call can ask
// for.
TARVIX_API s32 sdkSle4442ReadData(u8 ucSlot, u8 ucAddr, u8 ucLen, u8* pucOut) {
    return narrowRead(mc::SLE4442_READ, sp::req(ucSlot), ucAddr, ucLen, pucOut);
}
TARVIX_API s32 sdkSle4442WriteData(u8 ucSlot, u8 ucAddr, u8 ucLen, const u8* pucData) {
    return narrowWrite(mc::SLE4442_WRITE, sp::req(ucSlot), ucAddr, ucLen, pucData);
}
// Takes no address: the area is read whole, as SDK_SLE4442_PERSO_LEN bytes.
TARVIX_API s32 sdkSle4442ReadPerso(u8 ucSlot, u8* pucOut) {
    return read(mc::SLE4442_READ_PERSO, sp::req(ucSlot), pucOut, SDK_SLE4442_PERSO_LEN);
}
TARVIX_API s32 sdkSle4442WritePerso(u8 ucSlot, u8 ucAddr, u8 ucLen, const u8* pucData) {
    return narrowWrite(mc::SLE4442_WRITE_PERSO, sp::req(ucSlot), ucAddr, ucLen, pucData);
}
TARVIX_API s32 sdkSle4442ChangeKey(u8 ucSlot, const u8* pucCode) {
    return code(mc::SLE4442_CHANGE_KEY, sp::req(ucSlot), pucCode, 3);
}
// Secret for the same reason as the SLE4428 counter read. A new command that returns code bytes
// needs the same mark.
TARVIX_API s32 sdkSle4442ReadErrCounterAndKey(u8 ucSlot, u8* pucOut) {
    return read(mc::SLE4442_COUNTER, sp::req(ucSlot).secret(), pucOut, SDK_SLE4442_COUNTER_LEN);
}
}
