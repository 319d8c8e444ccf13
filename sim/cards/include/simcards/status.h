// What the simulator's memory cards answer, and the SP's status byte for it.
#pragma once
#include <cstdint>

namespace simcards {

// Card answers; the SP family turns them into its status bytes.
enum class CardStatus : std::uint8_t {
    kOk = 0,
    kAuthFailed,        // wrong key or password
    kNotAuthenticated,  // the block's sector (page) needs an authentication first
    kDenied,            // the access conditions forbid it
    kNotValueBlock,     // the block does not hold a value with its redundancy
    kValueOverflow,
    kWrongLevel,  // not available at the card's security level
    kOutOfRange,  // block, page or sector the card does not have
    kBadParameter,
    kLocked,  // a security code whose tries are used up
};

// The SP's status byte for a card answer.
inline std::uint8_t spStatus(CardStatus s) {
    return s == CardStatus::kOk ? 0 : static_cast<std::uint8_t>(0x0F + static_cast<std::uint8_t>(s));
}

}  // namespace simcards
