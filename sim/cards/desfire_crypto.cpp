// The DESFire authentications' block operations, on OpenSSL. Triple DES covers DES (one key
// three times) and 2K3DES (K1 K2 K1), so only the default provider's ciphers are needed.
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>

#include "simcards/desfire.h"

namespace simcards::desfire {
namespace {

// Brings a key to the 24 bytes the triple DES cipher takes. Lengths other than 8 and 16 pass
// unchanged, and the size check in cbc refuses those that are not 24.
Bytes tripleKey(const Bytes& k) {
    if (k.size() == 8) {
        Bytes out = k;
        out.insert(out.end(), k.begin(), k.end());
        out.insert(out.end(), k.begin(), k.end());
        return out;
    }
    if (k.size() == 16) {
        Bytes out = k;
        out.insert(out.end(), k.begin(), k.begin() + 8);
        return out;
    }
    return k;
}

// Common path of encrypt and decrypt. A wrong key or IV length, data that is not whole blocks, or
// a failed OpenSSL call gives an empty result, the same as for empty data.
Bytes cbc(Cipher c, bool enc, const Bytes& key, const Bytes& iv, const Bytes& data) {
    const EVP_CIPHER* alg = c == Cipher::kAes ? EVP_aes_128_cbc() : EVP_des_ede3_cbc();
    Bytes k = c == Cipher::kAes ? key : tripleKey(key);
    const std::size_t block = c == Cipher::kAes ? 16 : 8;
    if (k.size() != static_cast<std::size_t>(EVP_CIPHER_key_length(alg)) || iv.size() != block ||
        data.size() % block != 0)
        return {};
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Bytes out(data.size() + block);
    int n = 0, tail = 0;
    bool ok = ctx != nullptr && EVP_CipherInit_ex(ctx, alg, nullptr, k.data(), iv.data(), enc ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
              EVP_CipherUpdate(ctx, out.data(), &n, data.data(), static_cast<int>(data.size())) == 1 &&
              EVP_CipherFinal_ex(ctx, out.data() + n, &tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return {};
    out.resize(static_cast<std::size_t>(n + tail));
    return out;
}

}  // namespace

Bytes encrypt(Cipher c, const Bytes& key, const Bytes& iv, const Bytes& data) { return cbc(c, true, key, iv, data); }
Bytes decrypt(Cipher c, const Bytes& key, const Bytes& iv, const Bytes& data) { return cbc(c, false, key, iv, data); }

// Rotates left by one byte: 01 02 03 becomes 02 03 01. Both sides use it to show that they read
// the other's random number.
Bytes rotl(const Bytes& b) {
    if (b.empty()) return b;
    Bytes out(b.begin() + 1, b.end());
    out.push_back(b.front());
    return out;
}

Bytes randomBytes(std::size_t n) {
    Bytes out(n);
    if (n != 0 && RAND_bytes(out.data(), static_cast<int>(n)) != 1) out.assign(n, 0x5A);
    return out;
}

// Mixes pieces of the random numbers a and b into a key. AES and 24-byte keys use bytes up to
// index 15, so both numbers must then have 16 bytes; the other cases need 8.
Bytes sessionKey(Cipher c, const Bytes& key, const Bytes& a, const Bytes& b) {
    // A 16-byte key with equal halves acts as single DES, and its session key must keep that form.
    const bool singleDes =
        key.size() == 8 || (key.size() == 16 && std::equal(key.begin(), key.begin() + 8, key.begin() + 8));
    auto take = [](Bytes& out, const Bytes& from, std::size_t at, std::size_t n) {
        out.insert(out.end(), from.begin() + static_cast<long>(at), from.begin() + static_cast<long>(at + n));
    };
    Bytes out;
    if (c == Cipher::kAes) {
        take(out, a, 0, 4), take(out, b, 0, 4), take(out, a, 12, 4), take(out, b, 12, 4);
    } else if (key.size() == 24) {
        // Bytes 0-3, 6-9 and 12-15 of both numbers give three 8-byte parts, 24 bytes in all.
        take(out, a, 0, 4), take(out, b, 0, 4), take(out, a, 6, 4), take(out, b, 6, 4);
        take(out, a, 12, 4), take(out, b, 12, 4);
    } else if (!singleDes) {
        take(out, a, 0, 4), take(out, b, 0, 4), take(out, a, 4, 4), take(out, b, 4, 4);
    } else {
        // Repeating the same 8 bytes gives a 16-byte key whose halves are equal again.
        take(out, a, 0, 4), take(out, b, 0, 4), take(out, a, 0, 4), take(out, b, 0, 4);
    }
    return out;
}

}  // namespace simcards::desfire
