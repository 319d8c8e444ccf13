// RSA keys for the tests, generated once per process by OpenSSL.
#pragma once
#include "crypto/oracle.h"

namespace oracle {
// Cached by (bits, e).
const RsaKey& cachedKey(unsigned bits, unsigned long e);
}
