// Mifare Classic 1K/4K (sectors, trailers with keys and access bits, value blocks) and Mifare
// Plus on top of it (personalisation, security levels, AES keys by number).
#include "simcards/mifare.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace simcards {
namespace {

// Holds a card's memory as one flat array of 16-byte blocks and serves reads, writes, value
// operations and key changes from it. A successful authentication records the sector and key type
// in authSector_ and authKey_; later calls test that session and, on the Classic card, the access
// bits in the same sector's trailer. The Plus card shares the memory and the session but gates its
// own calls by level, which commitPerso and switchLevel raise. Changes to blocks, keys and level
// are checked in full first and end in save().
constexpr std::size_t kSmallSectors = 32;  // 4-block sectors before the 16-block ones of a 4K card
constexpr std::size_t kSmallBlocks = 4;
constexpr std::size_t kBigBlocks = 16;
constexpr std::uint8_t kOpIncrement = 0xC1, kOpDecrement = 0xC0, kOpRestore = 0xC2;
// Key A is bytes 0 to 5, the access bits are bytes 6 to 8 and key B is bytes 10 to 15. With FF 07
// 80 the data groups decode to 000 and the trailer to 001, so a key A session may rewrite the
// data, the access bits and both keys.
const Bytes kTransportTrailer = hex("FFFFFFFFFFFF FF078069 FFFFFFFFFFFF");

// Access conditions C1 C2 C3 of block group g (0..3) of a trailer, as a 3-bit number C1C2C3.
int conditions(const std::uint8_t* trailer, std::size_t g) {
    // C1 is the high nibble of byte 7, C2 the low and C3 the high nibble of byte 8, one bit per
    // group. For 07 80 and g = 3 this gives 0, 0, 1, so the result is 0b001.
    int c1 = (trailer[7] >> (4 + g)) & 1, c2 = (trailer[8] >> g) & 1, c3 = (trailer[8] >> (4 + g)) & 1;
    return (c1 << 2) | (c2 << 1) | c3;
}

// The inverted copies must match, else the sector would be lost for good.
bool accessBitsSound(const std::uint8_t* acc) {
    // Takes trailer bytes 6 to 8. Byte 6 holds inverted C1 and C2, the low nibble of byte 7
    // inverted C3. FF 07 80 passes: F against ~0, F against ~0 and 7 against ~8.
    return (acc[0] & 0x0F) == (~acc[1] >> 4 & 0x0F) && (acc[0] >> 4) == (~acc[2] & 0x0F) &&
           (acc[1] & 0x0F) == (~acc[2] >> 4 & 0x0F);
}

std::int32_t le32(const std::uint8_t* p) {
    // The top byte is widened to unsigned before the shift, since 0x80 or more shifted by 24 does
    // not fit a signed int. FF FF FF FF gives -1.
    return static_cast<std::int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
}

void putLe32(std::uint8_t* p, std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

// Value, its complement and the value again, then the address byte twice with its complement.
bool isValueBlock(const std::uint8_t* b) {
    // The value 100 is stored as 64 00 00 00, 9B FF FF FF, 64 00 00 00, and address 5 as 05 FA 05
    // FA. The cast is needed because ~ works on an int and would set the upper bits.
    for (int i = 0; i < 4; ++i) {
        if (b[i] != b[8 + i] || b[i] != static_cast<std::uint8_t>(~b[4 + i])) return false;
    }
    return b[12] == b[14] && b[13] == b[15] && b[12] == static_cast<std::uint8_t>(~b[13]);
}

}  // namespace

MifareClassicCard::MifareClassicCard(const Profile& p) {
    std::size_t sectors = static_cast<std::size_t>(p.number("sectors", 16));
    // 16 sectors give 64 blocks; 40 sectors give 32 * 4 + 8 * 16 = 256.
    std::size_t n = std::min(sectors, kSmallSectors) * kSmallBlocks +
                    (sectors > kSmallSectors ? (sectors - kSmallSectors) * kBigBlocks : 0);
    blocks_.assign(n * kBlock, 0);
    identity.type = static_cast<std::uint8_t>(p.number("type", 0x0A));
    identity.uid = p.bytes("uid", hex("A1 B2 C3 D4"));
    identity.cardType = static_cast<std::uint16_t>(p.number("atqa", 0x0004));
    identity.sak = static_cast<std::uint8_t>(p.number("sak", 0x08));
    identity.info = {static_cast<std::uint8_t>(identity.cardType >> 8), static_cast<std::uint8_t>(identity.cardType),
                     identity.sak};
    // Block 0: UID, its check byte, SAK, ATQA and the maker's bytes.
    std::uint8_t bcc = 0;
    // The check byte is the XOR of the UID bytes: A1 B2 C3 D4 gives 04, so block 0 then starts A1
    // B2 C3 D4 04 08 04 with the default SAK and ATQA.
    for (std::size_t i = 0; i < identity.uid.size() && i < kBlock; ++i) {
        at(0)[i] = identity.uid[i];
        bcc ^= identity.uid[i];
    }
    if (identity.uid.size() + 3 <= kBlock) {
        at(0)[identity.uid.size()] = bcc;
        at(0)[identity.uid.size() + 1] = identity.sak;
        at(0)[identity.uid.size() + 2] = static_cast<std::uint8_t>(identity.cardType);
    }
    Bytes trailer = p.bytes("trailer", kTransportTrailer);
    if (trailer.size() != kBlock) trailer = kTransportTrailer;
    // The loop ends at the first sector whose trailer falls outside the memory, so it needs no
    // sector count.
    for (std::size_t s = 0; trailerOf(s) < blockCount(); ++s) std::memcpy(at(trailerOf(s)), trailer.data(), kBlock);
    // Extra rows: "block5=<16 bytes>".
    for (const auto& [key, text] : p.params) {
        // These rows are applied last and may therefore replace block 0 or a trailer set above.
        // Rows with a block number out of range or a wrong length are ignored.
        if (key.rfind("block", 0) != 0) continue;
        std::size_t b = std::stoul(key.substr(5));
        Bytes data = hex(text);
        if (b < blockCount() && data.size() == kBlock) std::memcpy(at(b), data.data(), kBlock);
    }
}

bool MifareClassicCard::restore(const Bytes& image) {
    // An image of another size belongs to a different layout; it is refused and the current memory
    // stays as it was.
    if (image.size() != blocks_.size()) return false;
    blocks_ = image;
    return true;
}

// Blocks 0 to 127 lie in the small sectors. Block 255 gives 32 + 127 / 16 = 39.
std::size_t MifareClassicCard::sectorOf(std::size_t block) const {
    constexpr std::size_t kSmallEnd = kSmallSectors * kSmallBlocks;
    return block < kSmallEnd ? block / kSmallBlocks : kSmallSectors + (block - kSmallEnd) / kBigBlocks;
}

// The trailer is the last block of its sector: 3 for sector 0, 143 for sector 32, 255 for sector
// 39. The result is not bounded by the card, so callers compare it with blockCount().
std::size_t MifareClassicCard::trailerOf(std::size_t sector) const {
    return sector < kSmallSectors ? sector * kSmallBlocks + 3
                                  : kSmallSectors * kSmallBlocks + (sector - kSmallSectors + 1) * kBigBlocks - 1;
}

CardStatus MifareClassicCard::authenticate(char keyType, std::size_t block, const Bytes& key) {
    // The old session ends before any check, so a failed attempt leaves no sector open.
    deauthenticate();
    if (block >= blockCount()) return CardStatus::kOutOfRange;
    const std::uint8_t* t = at(trailerOf(sectorOf(block)));
    // Any key type other than 'A' is compared with key B.
    const std::uint8_t* stored = keyType == 'A' ? t : t + 10;
    if (key.size() != 6 || std::memcmp(stored, key.data(), 6) != 0) return CardStatus::kAuthFailed;
    authSector_ = static_cast<long>(sectorOf(block));
    authKey_ = keyType;
    return CardStatus::kOk;
}

// Decides from the access bits and authKey_ alone; callers must have checked the session and
// handled trailers themselves.
bool MifareClassicCard::allowed(std::size_t block, Right r) const {
    std::size_t sector = sectorOf(block), trailer = trailerOf(sector);
    std::size_t first = sector < kSmallSectors ? trailer - 3 : trailer - 15;
    // A 16-block sector groups its data blocks by five.
    std::size_t g = sector < kSmallSectors ? block - first : (block - first) / 5;
    int c = conditions(at(trailer), std::min<std::size_t>(g, 2));
    const bool a = authKey_ == 'A';
    switch (c) {
        case 0b000:
            return true;
        case 0b010:
            return r == kRead;
        case 0b100:
            return r == kRead || (!a && r == kWrite);
        case 0b110:
            // Key B gets every right here, while key A may read and decrement but not write or
            // increment.
            return r == kRead || r == kDecrement || !a;
        case 0b001:
            return r == kRead || r == kDecrement;
        case 0b011:
            return !a && (r == kRead || r == kWrite);
        case 0b101:
            return !a && r == kRead;
        default:
            return false;
    }
}

CardStatus MifareClassicCard::read(std::size_t block, Bytes& out) const {
    if (block >= blockCount()) return CardStatus::kOutOfRange;
    if (!authenticated(block)) return CardStatus::kNotAuthenticated;
    const std::uint8_t* b = at(block);
    out.assign(b, b + kBlock);
    if (block == trailerOf(sectorOf(block))) {
        // Key A never reads back; key B only where the conditions make it data.
        std::fill(out.begin(), out.begin() + 6, 0);
        int c = conditions(b, 3);
        bool bReadable = c == 0b000 || c == 0b010 || c == 0b001;
        // The access bytes 6 to 9 stay readable with either key. A session opened with key B
        // always gets zeros in place of key B.
        if (!bReadable || authKey_ == 'B') std::fill(out.begin() + 10, out.end(), 0);
        return CardStatus::kOk;
    }
    return allowed(block, kRead) ? CardStatus::kOk : CardStatus::kDenied;
}

CardStatus MifareClassicCard::write(std::size_t block, const Bytes& data) {
    if (block >= blockCount()) return CardStatus::kOutOfRange;
    if (data.size() != kBlock) return CardStatus::kBadParameter;
    if (!authenticated(block)) return CardStatus::kNotAuthenticated;
    if (block == 0) return CardStatus::kDenied;  // the maker's block
    if (block == trailerOf(sectorOf(block))) {
        int c = conditions(at(block), 3);
        bool a = authKey_ == 'A';
        // Condition 001 lets either key rewrite the trailer; 011 and 101 require key B.
        bool accessWritable = c == 0b001 || (!a && (c == 0b011 || c == 0b101));
        if (!accessWritable) return CardStatus::kDenied;
        // Tested on the new data before the copy, so a refused trailer leaves the old one in
        // force.
        if (!accessBitsSound(data.data() + 6)) return CardStatus::kBadParameter;
    } else if (!allowed(block, kWrite)) {
        return CardStatus::kDenied;
    }
    std::memcpy(at(block), data.data(), kBlock);
    save();
    return CardStatus::kOk;
}

CardStatus MifareClassicCard::readValue(std::size_t block, std::int32_t& out) const {
    Bytes b;
    CardStatus st = read(block, b);
    if (st != CardStatus::kOk) return st;
    // A trailer is excluded first because read() has blanked its keys, so its bytes are not what
    // the block holds.
    if (block == trailerOf(sectorOf(block)) || !isValueBlock(b.data())) return CardStatus::kNotValueBlock;
    out = le32(b.data());
    return CardStatus::kOk;
}

CardStatus MifareClassicCard::value(std::size_t block, std::uint8_t operation, std::int32_t v) {
    std::int32_t cur = 0;
    // Going through readValue means the block must be readable and already well formed before an
    // operation can change it.
    CardStatus st = readValue(block, cur);
    if (st != CardStatus::kOk) return st;
    // The sum is formed in 64 bits so the limit can be tested: 2147483647 plus 1 becomes
    // 2147483648 and is refused instead of wrapping. A restore leaves the value unchanged and
    // ignores v.
    std::int64_t next = cur;
    if (operation == kOpIncrement) {
        if (!allowed(block, kIncrement)) return CardStatus::kDenied;
        next += v;
    } else if (operation == kOpDecrement) {
        if (!allowed(block, kDecrement)) return CardStatus::kDenied;
        next -= v;
    } else if (operation != kOpRestore) {
        return CardStatus::kBadParameter;
    }
    if (next < std::numeric_limits<std::int32_t>::min() || next > std::numeric_limits<std::int32_t>::max())
        return CardStatus::kValueOverflow;
    std::uint8_t* b = at(block);
    auto n = static_cast<std::int32_t>(next);
    // Only the three copies of the value are rewritten; the address bytes 12 to 15 keep their
    // contents.
    putLe32(b, n);
    putLe32(b + 4, ~n);
    putLe32(b + 8, n);
    save();
    return CardStatus::kOk;
}

CardStatus MifareClassicCard::changeKey(std::size_t sector, char keyType, const Bytes& key) {
    if (trailerOf(sector) >= blockCount()) return CardStatus::kOutOfRange;
    std::size_t t = trailerOf(sector);
    if (!authenticated(t)) return CardStatus::kNotAuthenticated;
    if (key.size() != 6) return CardStatus::kBadParameter;
    int c = conditions(at(t), 3);
    const bool a = authKey_ == 'A';
    // Who may write key A and key B, by trailer condition.
    bool mayA = ((c == 0b000 || c == 0b001) && a) || ((c == 0b100 || c == 0b011) && !a);
    bool mayB = mayA;
    if (!(keyType == 'A' ? mayA : mayB)) return CardStatus::kDenied;
    // Only six bytes change, so the access bits survive, and the session stays open under the old
    // authentication.
    std::memcpy(at(t) + (keyType == 'A' ? 0 : 10), key.data(), 6);
    save();
    return CardStatus::kOk;
}

// ---- Mifare Plus ----------------------------------------------------------------------------

MifarePlusCard::MifarePlusCard(const Profile& p) : MifareClassicCard(p) {
    level = static_cast<int>(p.number("level", 0));
    switchKey_ = p.bytes("switchkey", Bytes(16, 0xFF));
    defaultAes_ = p.bytes("aes", Bytes(16, 0xFF));
    for (const auto& [key, text] : p.params) {
        // The suffix is a hexadecimal key number, so "aes4001" sets key 0x4001. The plain "aes"
        // row is the default for numbers without a row of their own.
        if (key.rfind("aes", 0) == 0 && key.size() > 3)
            aesKeys_[static_cast<std::uint16_t>(std::stoul(key.substr(3), nullptr, 16))] = hex(text);
    }
}

Bytes MifarePlusCard::image() const {
    // The level follows the blocks as one byte, 1025 bytes for 16 sectors. restore() expects this
    // layout; the AES keys are not part of it.
    Bytes out = blocks_;
    out.push_back(static_cast<std::uint8_t>(level));
    return out;
}

bool MifarePlusCard::restore(const Bytes& image) {
    if (image.size() != blocks_.size() + 1) return false;
    blocks_.assign(image.begin(), image.end() - 1);
    level = image.back();
    return true;
}

CardStatus MifarePlusCard::writePerso(std::uint16_t number) {
    if (level != 0) return CardStatus::kWrongLevel;
    // Records the number alone; no key or block changes.
    personalised.insert(number);
    return CardStatus::kOk;
}

CardStatus MifarePlusCard::commitPerso() {
    if (level != 0) return CardStatus::kWrongLevel;
    level = 1;
    save();
    return CardStatus::kOk;
}

CardStatus MifarePlusCard::switchLevel(int target, const Bytes& key) {
    // The level can only rise, and steps may be skipped: 1 to 3 is accepted. Level 0 must be left
    // through commitPerso first.
    if (level == 0 || target <= level || target > 3) return CardStatus::kWrongLevel;
    if (key != switchKey_) return CardStatus::kAuthFailed;
    level = target;
    // A session opened at the old level must not carry over to the new one.
    deauthenticate();
    save();
    return CardStatus::kOk;
}

CardStatus MifarePlusCard::firstAuthenticate(std::uint16_t keyNo, const Bytes& key) {
    deauthenticate();
    if (level != 3) return CardStatus::kWrongLevel;
    constexpr std::uint16_t kSectorKeys = 0x4000;
    // Two numbers per sector, even for key A and odd for key B: 0x4005 gives sector 2, key B. A
    // number below 0x4000 wraps here and is rejected on the next line before the sector is used.
    std::size_t sector = static_cast<std::size_t>(keyNo - kSectorKeys) / 2;
    if (keyNo < kSectorKeys || trailerOf(sector) >= blockCount()) return CardStatus::kOutOfRange;
    auto it = aesKeys_.find(keyNo);
    const Bytes& stored = it != aesKeys_.end() ? it->second : defaultAes_;
    if (key != stored) return CardStatus::kAuthFailed;
    authSector_ = static_cast<long>(sector);
    authKey_ = (keyNo & 1) ? 'B' : 'A';
    return CardStatus::kOk;
}

CardStatus MifarePlusCard::l3Read(std::uint16_t block, std::size_t count, Bytes& out) const {
    if (level != 3) return CardStatus::kWrongLevel;
    out.clear();
    // Each block is tested on its own, so a range running into another sector stops with
    // kNotAuthenticated. out then holds the blocks before it and counts only on kOk; a count of 0
    // gives an empty result.
    for (std::size_t b = block; b < block + count; ++b) {
        if (b >= blockCount()) return CardStatus::kOutOfRange;
        if (!authenticated(b)) return CardStatus::kNotAuthenticated;
        out.insert(out.end(), at(b), at(b) + kBlock);
    }
    return CardStatus::kOk;
}

CardStatus MifarePlusCard::l3Write(std::uint16_t block, const Bytes& data) {
    if (level != 3) return CardStatus::kWrongLevel;
    if (data.empty() || data.size() % kBlock != 0) return CardStatus::kBadParameter;
    std::size_t count = data.size() / kBlock;
    // The whole range is checked before anything is copied, so a refusal changes nothing. Three
    // blocks from block 4 pass; a fourth would reach trailer 7 and is denied.
    for (std::size_t b = block; b < block + count; ++b) {
        if (b >= blockCount()) return CardStatus::kOutOfRange;
        if (!authenticated(b)) return CardStatus::kNotAuthenticated;
        if (b == 0 || b == trailerOf(sectorOf(b))) return CardStatus::kDenied;
    }
    std::memcpy(at(block), data.data(), data.size());
    save();
    return CardStatus::kOk;
}

}  // namespace simcards
