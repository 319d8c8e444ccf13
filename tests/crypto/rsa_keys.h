// RSA keys for the tests, generated once per process by OpenSSL, and the switch
// between the big-number core's limb-row paths.
#pragma once
#include <gtest/gtest.h>

#include "common/crypto/bignum.h"
#include "crypto/oracle.h"

namespace oracle {
// Cached by (bits, e).
const RsaKey& cachedKey(unsigned bits, unsigned long e);

// Runs a body on both limb-row paths: the processor's fastest one and the portable
// one other targets build.
class RowPaths {
public:
    ~RowPaths() { crypto::bn::usePortableRows(false); }
    template <typename F>
    void each(F body) {
        for (bool portable : {false, true}) {
            SCOPED_TRACE(portable ? "portable rows" : "fastest rows");
            crypto::bn::usePortableRows(portable);
            body();
        }
    }
};
}  // namespace oracle
