// The card of the identity-card reader: reset answer, UID, data file and information records.
#include "simcards/card.h"

namespace simcards {
namespace {
constexpr std::uint8_t kClass = 0x80;
constexpr std::uint8_t kReadData = 0xB0;
constexpr std::uint8_t kReadInfo = 0xB2;
}  // namespace

IdentityCard::IdentityCard() {
    data.resize(kDataSize);
    // Repeats the ASCII digits 0 to 9, so a chunk's first byte gives its offset modulo 10: offset
    // 256 starts with 0x36.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(0x30 + i % 10);
}

RfIdentity IdentityCard::rf() const {
    RfIdentity id;
    id.type = 0x0B;  // type B
    id.uid = uid;
    id.cardType = 0x000B;
    return id;
}

Bytes IdentityCard::transmit(const Bytes& apdu) {
    // Must come first: the code below indexes bytes 0 to 4 unchecked.
    if (apdu.size() < 5) return sw(kSwWrongLength);
    if (apdu[0] != kClass) return sw(kSwNoClass);
    if (apdu[1] == kReadData) {
        std::size_t offset = (static_cast<std::size_t>(apdu[2]) << 8) | apdu[3];
        std::size_t le = apdu[4] == 0 ? 256 : apdu[4];
        // An offset equal to the size passes and answers no data with 90 00.
        if (offset > data.size()) return sw(kSwWrongParams);
        // A read past the end is shortened, not refused: with 1280 bytes, offset 1270 and Le 0x20
        // give 10.
        std::size_t n = std::min(le, data.size() - offset);
        return withSw(Bytes(data.begin() + static_cast<long>(offset), data.begin() + static_cast<long>(offset + n)),
                      kSwOk);
    }
    if (apdu[1] == kReadInfo) {
        // Records go out whole; Le is ignored.
        auto it = info.find({apdu[2], apdu[3]});
        return it == info.end() ? sw(kSwNotFound) : withSw(it->second, kSwOk);
    }
    return sw(kSwNoInstruction);
}

}  // namespace simcards
