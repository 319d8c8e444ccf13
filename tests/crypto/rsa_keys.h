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
    ~RowPaths() {
        crypto::bn::usePortableRows(false);
        crypto::bn::useVectorRows(true);
    }
    template <typename F>
    void each(F body) {
        const struct {
            const char* name;
            bool portable, vector;
        } paths[] = {{"fastest rows", false, true},
                     {"limb rows, no vector products", false, false},
                     {"portable rows", true, false}};
        for (const auto& p : paths) {
            SCOPED_TRACE(p.name);
            crypto::bn::usePortableRows(p.portable);
            crypto::bn::useVectorRows(p.vector);
            body();
        }
    }
};
}  // namespace oracle
