// The transaction start every step sequence begins with (sdkEmvAppSelect, and the services that run
// selection themselves: balance, transaction log, card number).
#pragma once
#include "tarvix/types.h"

namespace trans {
// Resets all per-transaction state (dictionary, selection, static data, ICC key, CDA and SM flags,
// the transaction-log flag, the EC balance) for a contact (0) or contactless transaction.
void start(u8 kernelType);
}  // namespace trans
