// TDES DUKPT on the SP side: the transaction key of the next counter, and the key variants.
#pragma once
#include "spsim/pinpad.h"

namespace spsim {

enum class DukptUse { kPin, kMacRequest, kMacResponse, kDataRequest };

// Advances the counter of d's KSN to the next one with at most ten one-bits and returns that
// transaction's key (16 bytes).
Bytes dukptNext(Dukpt& d);
// The transaction key with the variant of its use applied (the data key also enciphered with itself).
Bytes dukptVariant(const Bytes& key, DukptUse use);

}  // namespace spsim
