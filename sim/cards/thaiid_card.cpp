// Thai national ID card: the applet with its accepted class bytes and the card file holding
// the four fields and a 5,100-byte photograph.
#include <algorithm>

#include "simcards/card.h"

namespace simcards {
namespace {
// Answers APDUs from one flat file that the constructor fills with sample fields and a generated
// photograph. A select with the right applet and an accepted class byte opens the file; reads then
// name an offset and a length. The open state lasts until reset(), and each command is logged in
// received, even when refused.
constexpr std::uint8_t kSelect = 0xA4;
constexpr std::uint8_t kRead = 0xB0;
constexpr std::uint8_t kReadClass = 0x80;
const Bytes kApplet = hex("A0 00 00 00 54 48 00 01");
}  // namespace

ThaiIdCard::ThaiIdCard() : file(kFileSize, 0x20) {
    setField(kField1, "1103700012345", kLen1);
    setField(kField2, "#MR.#SOMCHAI##RAKTHAI", kLen2);
    setField(kField3, "99 MOO 1#SUKHUMVIT#KHLONG TOEI#BANGKOK", kLen3);
    setField(kField4, "25300101M25700101", kLen4);
    // A patterned photograph, so a chunk read from the wrong offset shows.
    for (std::size_t i = 0; i < kPhotoLen; ++i) file[kPhoto + i] = static_cast<std::uint8_t>((i * 7 + i / 255) & 0xFF);
}

// Does no range check; transmit() tests offset and length first.
Bytes ThaiIdCard::at(std::uint16_t offset, std::size_t len) const {
    return Bytes(file.begin() + offset, file.begin() + offset + static_cast<long>(len));
}

// Shorter text is padded with spaces and longer text is cut at len, so neighbouring fields stay
// untouched.
void ThaiIdCard::setField(std::uint16_t offset, const std::string& text, std::size_t len) {
    for (std::size_t i = 0; i < len; ++i)
        file[offset + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0x20;
}

Bytes ThaiIdCard::reset() {
    selected_ = false;
    return atr;
}

Bytes ThaiIdCard::transmit(const Bytes& apdu) {
    received.push_back(apdu);
    if (apdu.size() < 4) return sw(kSwWrongLength);
    if (apdu[1] == kSelect) {
        if (apdu.size() < 5 + kApplet.size() || !std::equal(kApplet.begin(), kApplet.end(), apdu.begin() + 5))
            return sw(kSwNotFound);
        // A right applet with a class outside acceptedClasses gets the same status as a wrong
        // applet. Neither refusal closes an earlier selection.
        if (acceptedClasses.count(apdu[0]) == 0) return sw(kSwNotFound);
        selected_ = true;
        return sw(kSwOk);
    }
    if (apdu[1] == kRead && apdu[0] == kReadClass) {
        if (!selected_) return sw(kSwNotSatisfied);
        if (apdu.size() < 7 || apdu[4] != 2) return sw(kSwWrongLength);
        // The offset is in P1 and P2, the length in the two data bytes: 80 B0 00 04 02 00 0D reads
        // 13 bytes from offset 4.
        std::uint16_t offset = static_cast<std::uint16_t>((apdu[2] << 8) | apdu[3]);
        std::size_t len = (static_cast<std::size_t>(apdu[5]) << 8) | apdu[6];
        // Matches the exact start offset only; a read that merely passes over a listed offset is
        // served.
        if (refusedOffsets.count(offset) != 0) return sw(kSwNotFound);
        if (offset + len > file.size()) return sw(kSwWrongParams);
        return withSw(at(offset, len), kSwOk);
    }
    return sw(kSwNoInstruction);
}

}  // namespace simcards
