// Cards behind plain native exchange functions, one card per plug.
#include <cstring>

#include "simcards/card.h"

namespace simcards {
namespace {
// Lets a caller that knows only plain function pointers talk to card objects. Such a pointer
// carries no context, so contact and contactless each read a fixed entry of this table, which
// plug() fills.
Card* gPlugged[2] = {nullptr, nullptr};

int exchangeWith(Card* card, const std::uint8_t* apdu, std::uint32_t apduLen, std::uint8_t* rsp,
                 std::uint32_t* rspLen) {
    // An absent card or buffer gives -1. A null apdu is accepted with length 0 and reaches the
    // card as an empty command.
    if (card == nullptr || rsp == nullptr || rspLen == nullptr || (apdu == nullptr && apduLen != 0)) return -1;
    Bytes out = card->transmit(Bytes(apdu, apdu + apduLen));
    // No buffer size is passed in, so rsp must have room for kPlugResponseMax bytes.
    if (out.size() > kPlugResponseMax) return -1;
    if (!out.empty()) std::memcpy(rsp, out.data(), out.size());
    *rspLen = static_cast<std::uint32_t>(out.size());
    return 0;
}

int contact(const std::uint8_t* apdu, std::uint32_t apduLen, std::uint8_t* rsp, std::uint32_t* rspLen) {
    return exchangeWith(gPlugged[0], apdu, apduLen, rsp, rspLen);
}
int contactless(const std::uint8_t* apdu, std::uint32_t apduLen, std::uint8_t* rsp, std::uint32_t* rspLen) {
    return exchangeWith(gPlugged[1], apdu, apduLen, rsp, rspLen);
}
}  // namespace

ExchangeFn plug(Plug which, Card* card) {
    // The card is not owned and must outlive its use here. Function pointers handed out earlier
    // reach the new card too; nullptr unplugs it.
    gPlugged[static_cast<int>(which)] = card;
    return which == Plug::kContact ? contact : contactless;
}

}  // namespace simcards
