// The virtual PIN pad's key store and cryptographic commands: master and working keys by index,
// keys by identifier (TDES, SM4, AES, SM2, RSA), MACs, ciphers, DUKPT, SM4 masters, random bytes.
// Answers status first; a wrong request gets kPadBadRequest, a missing key kPadNoKey.
#include "spsim/pinpad.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>

#include "spsim/dukpt.h"
#include "spsim/reader.h"

namespace spsim {
namespace {

// Serves the virtual PIN pad by parsing a request through a Reader, checking that the parse ended
// cleanly, then working on the shared PinPad state. Two key stores sit side by side: slots by
// index, whose wrapped keys need a master loaded first, and a map by identifier, where the
// algorithm number (0 to 2 symmetric, 3 SM2, 4 RSA) decides whether raw key bytes or an EVP_PKEY
// is used. DUKPT rows and SM4 masters are kept apart from both. Small helpers wrap the ciphers and
// OpenSSL calls, and install binds the handlers to command numbers.
constexpr std::uint8_t kKeys = 0x25, kPad = 0x65;
constexpr std::uint8_t kOk = 0x00;
constexpr std::size_t kKcv = 3;

using Fill = void (*)(PinPad& p, Reader& r, Bytes& body);

// Registers a PIN pad handler: the body starts as status 0; a scripted status replaces the first byte.
void on(Sim& sim, std::uint8_t cls, std::uint8_t num, Fill fill) {
    // The function pointer is captured by value because the handler runs long after this call has
    // returned.
    sim.on(cls, num, [fill](Sim& s, const Command& c, Bytes& body) {
        auto& p = s.state<PinPad>();
        Reader r(c.data);
        body = {kOk};
        fill(p, r, body);
        // The handler has already run here, so its state changes and reply data stand and only the
        // status byte changes: 00 11 22 with a scripted 05 goes out as 05 11 22. One scripted
        // entry is used up per command.
        if (!p.forcedStatus.empty() && !body.empty()) {
            body[0] = p.forcedStatus.front();
            p.forcedStatus.pop_front();
        }
    });
}

// Replaces the whole body, so a failure reply is a single byte even when data had already been
// appended.
void fail(Bytes& body, std::uint8_t status) { body = {status}; }

// Answers status 0 with data, or the failure status when the operation gave nothing.
void answer(Bytes& body, bool ok, const Bytes& data, std::uint8_t failure = kPadCrypto) {
    // Nothing from data is sent on failure, so a partly filled output cannot leak into the reply.
    if (!ok) return fail(body, failure);
    append(body, data);
}

// Returns a reference into the slot so the caller can assign through it. Any role other than PIN
// or MAC lands on the data key, so the caller has to check the range first, as 0x65 0x0A does.
Bytes& roleKey(KeySlot& s, std::uint8_t role) {
    if (role == static_cast<std::uint8_t>(KeyRole::kPin)) return s.pin;
    if (role == static_cast<std::uint8_t>(KeyRole::kMac)) return s.mac;
    return s.data;
}

// A key that arrives enciphered under a master key, deciphered; false when it cannot be.
bool unwrap(const Bytes& master, const Bytes& wrapped, Bytes& key) {
    // The empty tests come first, so a master that was never loaded gives false without reaching
    // the cipher. Callers answer kPadNoKey for this and for a failed decipher alike.
    return !master.empty() && !wrapped.empty() && tdesEcb(master, wrapped, key, false);
}

// Enciphers one block of zeros and keeps the first three bytes. The block is 8 bytes for TDES and
// 16 for SM4 and AES. A cipher failure gives three zero bytes, so the length of the result never
// varies.
Bytes kcv(const IdKey& k) {
    Bytes zeros(k.alg == 0 ? 8 : 16, 0), out;
    bool ok = k.alg == 0   ? tdesEcb(k.key, zeros, out, true)
              : k.alg == 1 ? sm4Ecb(k.key, zeros, out, true)
                           : aesEcb(k.key, zeros, out, true);
    if (!ok) return Bytes(kKcv, 0);
    return Bytes(out.begin(), out.begin() + kKcv);
}

// Expects a symmetric key (algorithm 0 to 2), since whatever is neither 0 nor 1 is treated as AES.
// CBC exists for TDES alone; asking for it with SM4 or AES returns false rather than falling back
// to ECB.
bool blockCipher(const IdKey& k, bool encrypt, bool cbc, const Bytes& in, Bytes& out) {
    if (k.alg == 0) return cbc ? tdesCbc(k.key, in, out, encrypt) : tdesEcb(k.key, in, out, encrypt);
    if (cbc) return false;
    return k.alg == 1 ? sm4Ecb(k.key, in, out, encrypt) : aesEcb(k.key, in, out, encrypt);
}

// ---- public-key keys -------------------------------------------------------------------

std::shared_ptr<EVP_PKEY> keep(EVP_PKEY* k) { return std::shared_ptr<EVP_PKEY>(k, EVP_PKEY_free); }

// A bits value of 0 means the algorithm takes no RSA settings; the SM2 callers pass 0, 0 for that
// reason. The result is null on any failure.
std::shared_ptr<EVP_PKEY> generate(const char* alg, unsigned bits, std::uint32_t exponent) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, alg, nullptr);
    EVP_PKEY* k = nullptr;
    // Each later step is guarded by ok, so a context that could not be created is never used.
    bool ok = ctx != nullptr && EVP_PKEY_keygen_init(ctx) == 1;
    if (ok && bits != 0) {
        BIGNUM* e = BN_new();
        BN_set_word(e, exponent);
        ok = EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, static_cast<int>(bits)) == 1 &&
             EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx, e) == 1;
        // The set1 call copies the exponent, so this BIGNUM is still owned here and has to be
        // freed on both outcomes.
        BN_free(e);
    }
    ok = ok && EVP_PKEY_generate(ctx, &k) == 1;
    EVP_PKEY_CTX_free(ctx);
    return ok ? keep(k) : nullptr;
}

// X || Y of an SM2 key (64 bytes), empty when it has no public point.
Bytes sm2Public(EVP_PKEY* k) {
    // An uncompressed point is one format byte followed by 32 bytes of X and 32 of Y, 65 in all.
    std::uint8_t pt[65];
    std::size_t n = 0;
    // Any other length, such as the 33 bytes of a compressed point, counts as no usable point.
    if (EVP_PKEY_get_octet_string_param(k, OSSL_PKEY_PARAM_PUB_KEY, pt, sizeof pt, &n) != 1 || n != sizeof pt)
        return {};
    // Skips the format byte, leaving the 64 coordinate bytes.
    return Bytes(pt + 1, pt + n);
}

Bytes sm2Private(EVP_PKEY* k) {
    BIGNUM* d = nullptr;
    Bytes out(32, 0);
    // The padded conversion keeps the scalar at 32 bytes by adding zeros on the left. Without it,
    // a scalar whose top byte is 0 would come out as 31 bytes and shift everything after it.
    if (EVP_PKEY_get_bn_param(k, OSSL_PKEY_PARAM_PRIV_KEY, &d) == 1) BN_bn2binpad(d, out.data(), 32);
    // The getter allocates the number because d was null, so it is owned here; clearing wipes the
    // private value before release.
    BN_clear_free(d);
    return out;
}

// An SM2 key from its private scalar alone (the public point is not needed to decipher).
std::shared_ptr<EVP_PKEY> sm2FromPrivate(const Bytes& d) {
    BIGNUM* bn = BN_bin2bn(d.data(), static_cast<int>(d.size()), nullptr);
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, "SM2", 0);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_PRIV_KEY, bn);
    // The builder only refers to bn until this call turns the pushes into a parameter array, so bn
    // must stay alive up to here.
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "SM2", nullptr);
    EVP_PKEY* k = nullptr;
    bool ok =
        ctx != nullptr && EVP_PKEY_fromdata_init(ctx) == 1 && EVP_PKEY_fromdata(ctx, &k, EVP_PKEY_KEYPAIR, params) == 1;
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    BN_clear_free(bn);
    return ok ? keep(k) : nullptr;
}

// A negative padding leaves the context's own scheme alone, which SM2 needs because the RSA
// padding call does not apply to it. RSA callers pass one of OpenSSL's padding constants.
bool pkeyCrypt(EVP_PKEY* k, bool encrypt, int padding, const Bytes& in, Bytes& out) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(k, nullptr);
    std::size_t n = 0;
    bool ok = ctx != nullptr && (encrypt ? EVP_PKEY_encrypt_init(ctx) : EVP_PKEY_decrypt_init(ctx)) == 1;
    if (ok && padding >= 0) ok = EVP_PKEY_CTX_set_rsa_padding(ctx, padding) == 1;
    // Called twice: with a null output it only sets n to the largest possible size, then with a
    // real buffer it does the work and sets n to the size written.
    auto step = [&](std::uint8_t* o) {
        return encrypt ? EVP_PKEY_encrypt(ctx, o, &n, in.data(), in.size())
                       : EVP_PKEY_decrypt(ctx, o, &n, in.data(), in.size());
    };
    ok = ok && step(nullptr) == 1;
    if (ok) {
        out.assign(n, 0);
        ok = step(out.data()) == 1;
        // The first size is an upper bound. Deciphering a 10-byte PKCS#1 message under a 2048-bit
        // key first reports up to 256, then 10, so the buffer has to shrink.
        if (ok) out.resize(n);
    }
    EVP_PKEY_CTX_free(ctx);
    return ok;
}

Bytes rsaPublicDer(EVP_PKEY* k) {
    unsigned char* der = nullptr;
    // With a null pointer passed in, OpenSSL allocates the buffer itself, which is why it is
    // released with OPENSSL_free after the copy.
    int n = i2d_PublicKey(k, &der);
    if (n <= 0) return {};
    Bytes out(der, der + n);
    OPENSSL_free(der);
    return out;
}

// An identifier that holds a key of another algorithm is treated like an absent one, so an SM2
// command cannot pick up an RSA key. The pointer refers into the map and is valid only until that
// entry is erased.
IdKey* idKey(PinPad& p, std::uint8_t id, std::uint8_t alg) {
    auto it = p.byId.find(id);
    return it != p.byId.end() && it->second.alg == alg ? &it->second : nullptr;
}

// Key id, two-byte length, data, option byte: SM2 encipher or decipher by identifier.
void sm2Crypt(PinPad& p, Reader& r, Bytes& body, bool encrypt) {
    std::uint8_t id = r.u8();
    Bytes data = r.bytes(r.be16());
    // The option byte has no effect here; it is read so that the parse reaches the end of the
    // request.
    r.u8();
    if (!r.done()) return fail(body, kPadBadRequest);
    IdKey* k = idKey(p, id, 3);
    if (k == nullptr) return fail(body, kPadNoKey);
    Bytes out;
    if (!pkeyCrypt(k->pkey.get(), encrypt, -1, data, out)) return fail(body, kPadCrypto);
    put16(body, out.size());
    append(body, out);
}

void rsaCrypt(PinPad& p, Reader& r, Bytes& body, bool encrypt) {
    std::uint8_t id = r.u8();
    std::uint8_t option = r.u8();
    Bytes data = r.bytes(r.be16());
    if (!r.done()) return fail(body, kPadBadRequest);
    IdKey* k = idKey(p, id, 4);
    // For RSA entries the key bytes are only a marker that a private half exists. A key imported
    // by 0x2D has none, so it can encipher but answers kPadNoKey to a decipher request.
    if (k == nullptr || (!encrypt && k->key.empty())) return fail(body, kPadNoKey);
    Bytes out;
    if (!pkeyCrypt(k->pkey.get(), encrypt, option == 1 ? RSA_PKCS1_PADDING : RSA_NO_PADDING, data, out))
        return fail(body, kPadCrypto);
    put16(body, out.size());
    append(body, out);
}

// ---- DUKPT rows ------------------------------------------------------------------------

Dukpt* dukptAt(PinPad& p, std::uint8_t index) {
    // Looks up without creating a row, and treats a row that was never loaded as missing.
    auto it = p.dukpt.find(index);
    return it != p.dukpt.end() && it->second.loaded ? &it->second : nullptr;
}

// The lambdas capture nothing, as Fill is a plain function pointer; whatever lasts between
// commands lives in PinPad.
void install(Sim& sim) {
    // Sets the same mode as 0x25 0x24. A value of 1 switches the slot MAC (0x05) and data (0x06)
    // commands to SM4; other values leave them on TDES.
    on(sim, 0x23, 0x01, [](PinPad& p, Reader& r, Bytes& body) {
        p.algMode = r.u8();
        if (!r.done()) fail(body, kPadBadRequest);
    });
    // Master keys: plain, or enciphered under the master key of the option byte's index.
    on(sim, kKeys, 0x01, [](PinPad& p, Reader& r, Bytes& body) {
        std::uint8_t index = r.u8();
        Bytes key = r.bytes(r.u8());
        // An empty key is refused because an empty master is how the other handlers recognise an
        // unloaded slot.
        if (!r.done() || key.empty()) return fail(body, kPadBadRequest);
        p.slots[index].master = key;
    });
    on(sim, kKeys, 0x02, [](PinPad& p, Reader& r, Bytes& body) {
        std::uint8_t index = r.u8();
        Bytes wrapped = r.bytes(r.u8());
        std::uint8_t under = r.u8();
        Bytes key;
        if (!r.done()) return fail(body, kPadBadRequest);
        // The result goes into a separate buffer and is stored afterwards, so a slot can be
        // rekeyed under its own old master.
        if (!unwrap(p.slots[under].master, wrapped, key)) return fail(body, kPadNoKey);
        p.slots[index].master = key;
    });
    // Working keys PIN, MAC and data under the slot's master; a length of 0 keeps the key there.
    on(sim, kKeys, 0x03, [](PinPad& p, Reader& r, Bytes& body) {
        std::uint8_t index = r.u8();
        Bytes k[3];
        for (auto& w : k) w = r.bytes(r.u8());
        if (!r.done()) return fail(body, kPadBadRequest);
        KeySlot& s = p.slots[index];
        // The order has to match the order of the three keys in the request.
        Bytes* into[3] = {&s.pin, &s.mac, &s.data};
        Bytes plain[3];
        // Deciphers every supplied key before storing any, so a failure on the third leaves the
        // first two slots' values as they were.
        for (int i = 0; i < 3; ++i) {
            if (!k[i].empty() && !unwrap(s.master, k[i], plain[i])) return fail(body, kPadNoKey);
        }
        for (int i = 0; i < 3; ++i) {
            if (!k[i].empty()) *into[i] = plain[i];
        }
    });
    // Loads the data key alone, under the same slot's master. The byte after the wrapped key is
    // read and dropped.
    on(sim, kKeys, 0x04, [](PinPad& p, Reader& r, Bytes& body) {
        std::uint8_t index = r.u8();
        Bytes wrapped = r.bytes(r.u8());
        r.u8();
        Bytes key;
        if (!r.done()) return fail(body, kPadBadRequest);
        if (!unwrap(p.slots[index].master, wrapped, key)) return fail(body, kPadNoKey);
        p.slots[index].data = key;
    });
    // MAC modes: 0 ISO 9797-1 algorithm 1, 1 algorithm 3, 2 ANSI X9.19 (algorithm 3 by another
    // name); in SM4 mode a 16-byte SM4 CBC-MAC.
    on(sim, kKeys, 0x05, [](PinPad& p, Reader& r, Bytes& body) {
        std::uint8_t index = r.u8();
        std::uint8_t mode = r.u8();
        Bytes data = r.bytes(r.be16());
        if (!r.done()) return fail(body, kPadBadRequest);
        const Bytes& key = p.slots[index].mac;
        if (key.empty()) return fail(body, kPadNoKey);
        if (p.algMode == 1) {
            Bytes padded = data, out;
            // Pads with zeros to whole 16-byte blocks and gives empty data one full block. 20
            // bytes become (1 + 1) * 16 = 32, 32 stay 32, and 0 become 16.
            padded.resize((data.size() / 16 + (data.empty() || data.size() % 16 != 0 ? 1 : 0)) * 16, 0);
            // Starts as the zero IV, then holds the latest cipher block; after the last round it
            // is the MAC.
            Bytes chain(16, 0);
            for (std::size_t i = 0; i < padded.size(); i += 16) {
                Bytes blk(padded.begin() + static_cast<std::ptrdiff_t>(i),
                          padded.begin() + static_cast<std::ptrdiff_t>(i + 16));
                for (std::size_t j = 0; j < 16; ++j) blk[j] ^= chain[j];
                // SM4 takes a 16-byte key, while the slot may hold a longer TDES one, so only the
                // leading 16 bytes are used.
                if (!sm4Ecb(Bytes(key.begin(), key.begin() + std::min<std::size_t>(16, key.size())), blk, chain, true))
                    return fail(body, kPadCrypto);
            }
            return append(body, chain);
        }
        // Any mode other than 0 takes algorithm 3. An empty result is the failure sign and becomes
        // kPadCrypto.
        Bytes mac = mode == 0 ? macAlg1(key, data) : macAlg3(key, data);
        answer(body, !mac.empty(), mac);
    });
    // Data key: mode 0 deciphers, 3 enciphers in CBC, any other enciphers in ECB; SM4 in SM4 mode.
    on(sim, kKeys, 0x06, [](PinPad& p, Reader& r, Bytes& body) {
        std::uint8_t index = r.u8();
        std::uint8_t mode = r.u8();
        Bytes data = r.bytes(r.be16());
        if (!r.done()) return fail(body, kPadBadRequest);
        const Bytes& key = p.slots[index].data;
        if (key.empty()) return fail(body, kPadNoKey);
        Bytes out;
        // The SM4 mode is tested first, so mode 3 there enciphers in ECB and not in CBC.
        bool ok = p.algMode == 1 ? sm4Ecb(key, data, out, mode != 0)
                  : mode == 3    ? tdesCbc(key, data, out, true)
                                 : tdesEcb(key, data, out, mode != 0);
        answer(body, ok, out, kPadBadLength);
    });
    on(sim, kKeys, 0x0E, [](PinPad& p, Reader& r, Bytes& body) {
        std::uint8_t mode = r.u8();
        // Mode 0 takes 6 bytes, pads them with zeros to one SM4 block and returns the first 8
        // bytes of the cipher block. Other modes take and return a full 16.
        Bytes data = r.bytes(mode != 0 ? 16 : 6);
        if (!r.done()) return fail(body, kPadBadRequest);
        if (p.sm4Masters[0].empty()) return fail(body, kPadNoKey);
        data.resize(16, 0);
        Bytes out;
        if (!sm4Ecb(p.sm4Masters[0], data, out, true)) return fail(body, kPadCrypto);
        if (mode == 0) out.resize(8);
        append(body, out);
    });
    on(sim, kKeys, 0x0F, [](PinPad&, Reader& r, Bytes& body) {
        std::uint8_t sel = r.u8();
        // The top bit of the selector must be set: 0x80 is accepted, 0x7F is refused.
        if (!r.done() || (sel & 0x80) == 0) return fail(body, kPadBadRequest);
        append(body, randomBytes(8));
    });
    on(sim, kKeys, 0x11, [](PinPad& p, Reader& r, Bytes& body) {
        std::uint8_t index = r.u8();
        Bytes ipek = r.bytes(r.u8());
        Bytes ksn = r.bytes(10);
        // The key must be exactly 16 bytes. The clean parse also ensures that all 10 KSN bytes are
        // there before they are copied into the row.
        if (!r.done() || ipek.size() != 16) return fail(body, kPadBadRequest);
        Dukpt& d = p.dukpt[index];
        d.ipek = ipek;
        std::copy(ksn.begin(), ksn.end(), d.ksn.begin());
        d.loaded = true;
    });
    // DUKPT MAC: mode 0 the request variant, 1 the response variant; MAC then KSN.
    on(sim, kKeys, 0x12, [](PinPad& p, Reader& r, Bytes& body) {
        std::uint8_t index = r.u8();
        std::uint8_t mode = r.u8();
        Bytes data = r.bytes(r.be16());
        if (!r.done()) return fail(body, kPadBadRequest);
        Dukpt* d = dukptAt(p, index);
        if (d == nullptr) return fail(body, kPadNoKey);
        // The key is drawn before the KSN is appended, so the reply carries the row's KSN as it
        // stands after this call. Requests refused above do not get this far and draw no key.
        Bytes key = dukptNext(*d);
        // Only mode 1 picks the response variant; every other value uses the request variant.
        Bytes mac = macAlg3(dukptVariant(key, mode == 1 ? DukptUse::kMacResponse : DukptUse::kMacRequest), data);
        append(body, mac);
        append(body, Bytes(d->ksn.begin(), d->ksn.end()));
    });
    // DUKPT data: mode 0 enciphers, 1 deciphers, TDES CBC under the data variant; data then KSN.
    on(sim, kKeys, 0x13, [](PinPad& p, Reader& r, Bytes& body) {
        std::uint8_t index = r.u8();
        std::uint8_t mode = r.u8();
        Bytes data = r.bytes(r.be16());
        // The length is checked before a key is drawn, so a 12-byte request is refused without
        // touching the DUKPT row.
        if (!r.done() || data.size() % 8 != 0) return fail(body, kPadBadRequest);
        Dukpt* d = dukptAt(p, index);
        if (d == nullptr) return fail(body, kPadNoKey);
        Bytes out;
        // Both directions use the same data variant; the mode changes only whether the cipher runs
        // forwards or backwards.
        if (!tdesCbc(dukptVariant(dukptNext(*d), DukptUse::kDataRequest), data, out, mode == 0))
            return fail(body, kPadCrypto);
        append(body, out);
        append(body, Bytes(d->ksn.begin(), d->ksn.end()));
    });
    // Keys by identifier: option 1 the algorithm (0 TDES, 1 SM4, 2 AES); the reply is a check value.
    on(sim, kKeys, 0x20, [](PinPad& p, Reader& r, Bytes& body) {
        std::uint8_t id = r.u8();
        std::uint8_t alg = r.u8();
        r.u8();
        std::uint8_t reply = r.u8();
        Bytes key = r.bytes(r.u8());
        // Algorithms 3 and 4 are refused because those entries need an EVP_PKEY, which the SM2 and
        // RSA commands create.
        if (!r.done() || alg > 2 || key.empty()) return fail(body, kPadBadRequest);
        IdKey k;
        k.alg = alg;
        k.key = key;
        p.byId[id] = k;
        // A non-zero reply byte adds the length 3 and the check value; otherwise the status stands
        // alone.
        if (reply != 0) {
            body.push_back(static_cast<std::uint8_t>(kKcv));
            append(body, kcv(k));
        }
    });
    // n = 4: check value, attributes (algorithm, length, 0, 0), use count (4) and 4 zero bytes.
    on(sim, kKeys, 0x21, [](PinPad& p, Reader& r, Bytes& body) {
        std::uint8_t id = r.u8();
        if (!r.done()) return fail(body, kPadBadRequest);
        auto it = p.byId.find(id);
        // An unknown identifier is not an error here: the reply is status 0 and a count of 0, so
        // the host can probe for a key.
        if (it == p.byId.end()) return body.push_back(0);
        const IdKey& k = it->second;
        body.push_back(4);
        // SM2 and RSA entries have no block cipher to run over zeros, so they report three zero
        // bytes.
        Bytes check = k.alg <= 2 ? kcv(k) : Bytes(kKcv, 0);
        append(body, check);
        body.push_back(0);
        append(body, {k.alg, static_cast<std::uint8_t>(k.key.size()), 0, 0});
        // Sends the use count with its high byte first: 258 goes out as 00 00 01 02.
        for (int shift = 24; shift >= 0; shift -= 8) body.push_back(static_cast<std::uint8_t>(k.uses >> shift));
        append(body, Bytes(4, 0));
    });
    on(sim, kKeys, 0x22, [](PinPad& p, Reader& r, Bytes& body) {
        std::uint8_t id = r.u8();
        r.u8();
        if (!r.done()) return fail(body, kPadBadRequest);
        // Erase returns how many entries went, so 0 means the identifier was not in use.
        if (p.byId.erase(id) == 0) fail(body, kPadNoKey);
    });
    // Option 1: 0 deciphers, 1 enciphers; option 2: 0 ECB, 1 CBC (TDES only, zero IV or the extra data).
    on(sim, kKeys, 0x23, [](PinPad& p, Reader& r, Bytes& body) {
        std::uint8_t id = r.u8();
        std::uint8_t dir = r.u8();
        std::uint8_t chain = r.u8();
        Bytes data = r.bytes(r.be16());
        r.rest();
        if (!r.done()) return fail(body, kPadBadRequest);
        auto it = p.byId.find(id);
        if (it == p.byId.end() || it->second.alg > 2) return fail(body, kPadNoKey);
        // Counted before the cipher runs, so a request that then fails on its length still raises
        // the count.
        ++it->second.uses;
        Bytes out;
        // The output is passed by reference, so answer sees the filled buffer whichever argument
        // is evaluated first.
        answer(body, blockCipher(it->second, dir == 1, chain == 1, data, out), out, kPadBadLength);
    });
    on(sim, kKeys, 0x24, [](PinPad& p, Reader& r, Bytes& body) {
        p.algMode = r.u8();
        if (!r.done()) fail(body, kPadBadRequest);
    });
    on(sim, kKeys, 0x25, [](PinPad& p, Reader& r, Bytes& body) {
        r.u8();
        if (!r.done()) return fail(body, kPadBadRequest);
        body.push_back(p.algMode);
    });
    on(sim, kKeys, 0x26, [](PinPad& p, Reader& r, Bytes& body) {
        std::uint8_t id = r.u8();
        if (!r.done()) return fail(body, kPadBadRequest);
        IdKey k;
        k.alg = 3;
        k.pkey = generate("SM2", 0, 0);
        // Leaves before the map is touched, so a failed generation keeps the key already stored
        // under this identifier.
        if (!k.pkey) return fail(body, kPadCrypto);
        p.byId[id] = k;
    });
    on(sim, kKeys, 0x27, [](PinPad& p, Reader& r, Bytes& body) {
        std::uint8_t id = r.u8();
        if (!r.done()) return fail(body, kPadBadRequest);
        IdKey* k = idKey(p, id, 3);
        // A missing key and a key without a readable public point both end as an empty value,
        // hence one status for both.
        Bytes pub = k != nullptr ? sm2Public(k->pkey.get()) : Bytes{};
        if (pub.empty()) return fail(body, kPadNoKey);
        body.push_back(static_cast<std::uint8_t>(pub.size()));
        append(body, pub);
    });
    on(sim, kKeys, 0x28, [](PinPad& p, Reader& r, Bytes& body) { sm2Crypt(p, r, body, true); });
    on(sim, kKeys, 0x29, [](PinPad& p, Reader& r, Bytes& body) { sm2Crypt(p, r, body, false); });
    on(sim, kKeys, 0x2A, [](PinPad& p, Reader& r, Bytes& body) {
        std::uint8_t id = r.u8();
        std::uint16_t bits = r.be16();
        std::uint32_t e = r.be32();
        // An RSA exponent has to be odd, since an even one shares the factor 2 with (p - 1)(q - 1)
        // and has no inverse. The size bounds keep generation between 512 and 4096 bits.
        if (!r.done() || bits < 512 || bits > 4096 || (e & 1) == 0) return fail(body, kPadBadRequest);
        IdKey k;
        k.alg = 4;
        k.key = {1};  // a private half is present
        k.pkey = generate("RSA", bits, e);
        if (!k.pkey) return fail(body, kPadCrypto);
        p.byId[id] = k;
    });
    on(sim, kKeys, 0x2B, [](PinPad& p, Reader& r, Bytes& body) {
        std::uint8_t id = r.u8();
        if (!r.done()) return fail(body, kPadBadRequest);
        IdKey* k = idKey(p, id, 4);
        if (k == nullptr) return fail(body, kPadNoKey);
        // The DER form is the one that 0x2D reads back, so an exported public key can be imported
        // under another identifier.
        Bytes der = rsaPublicDer(k->pkey.get());
        put16(body, der.size());
        append(body, der);
    });
    // The first part is the private scalar; the second part (the buffer's leading bytes again,
    // as the library sends it) is taken as it comes and not used.
    on(sim, kKeys, 0x2C, [](PinPad& p, Reader& r, Bytes& body) {
        std::uint8_t id = r.u8();
        Bytes d = r.bytes(r.u8());
        std::uint8_t separator = r.u8();
        r.rest();
        // The scalar must be exactly 32 bytes and the byte after it 0x09, otherwise nothing is
        // stored.
        if (!r.done() || separator != 0x09 || d.size() != 32) return fail(body, kPadBadRequest);
        IdKey k;
        k.alg = 3;
        k.pkey = sm2FromPrivate(d);
        if (!k.pkey) return fail(body, kPadCrypto);
        p.byId[id] = k;
    });
    on(sim, kKeys, 0x2D, [](PinPad& p, Reader& r, Bytes& body) {
        std::uint8_t id = r.u8();
        Bytes der = r.bytes(r.be16());
        if (!r.done()) return fail(body, kPadBadRequest);
        // The decoder advances the pointer it is given, so it gets a local copy.
        const unsigned char* q = der.data();
        EVP_PKEY* k = d2i_PublicKey(EVP_PKEY_RSA, nullptr, &q, static_cast<long>(der.size()));
        if (k == nullptr) return fail(body, kPadBadRequest);
        IdKey ik;
        ik.alg = 4;
        // Takes over the decoded key; copies of the entry then share it, and it is freed with the
        // last one. The key bytes stay empty, which marks it as public only.
        ik.pkey = keep(k);
        p.byId[id] = ik;
    });
    on(sim, kKeys, 0x2E, [](PinPad& p, Reader& r, Bytes& body) { rsaCrypt(p, r, body, true); });
    on(sim, kKeys, 0x2F, [](PinPad& p, Reader& r, Bytes& body) { rsaCrypt(p, r, body, false); });
    // Master key: option 0 plain, otherwise enciphered under the master of index option - 1.
    on(sim, kPad, 0x09, [](PinPad& p, Reader& r, Bytes& body) {
        std::uint8_t index = r.u8();
        std::uint8_t option = r.u8();
        Bytes key = r.bytes(r.u8());
        if (!r.done() || key.empty()) return fail(body, kPadBadRequest);
        if (option != 0) {
            Bytes plain;
            // Option 3 reads the master of slot 2, one lower than the number sent, whereas 0x25
            // 0x02 takes the index directly.
            if (!unwrap(p.slots[static_cast<std::uint8_t>(option - 1)].master, key, plain))
                return fail(body, kPadNoKey);
            key = plain;
        }
        p.slots[index].master = key;
    });
    // Working key: slot, role (1 PIN, 2 MAC, 3 data), 0 under the TDES master or 1 the SM4 master.
    on(sim, kPad, 0x0A, [](PinPad& p, Reader& r, Bytes& body) {
        std::uint8_t index = r.u8();
        std::uint8_t role = r.u8();
        std::uint8_t alg = r.u8();
        Bytes wrapped = r.bytes(r.u8());
        // The role has to be checked here because roleKey would store an out-of-range one as the
        // data key.
        if (!r.done() || role < 1 || role > 3 || wrapped.empty()) return fail(body, kPadBadRequest);
        Bytes key;
        // The SM4 master is picked by the slot number modulo 4, so slot 6 uses master 2, while the
        // key itself still goes into slot 6. The emptiness test must precede the decipher.
        bool ok = alg == 1 ? !p.sm4Masters[index % 4].empty() && sm4Ecb(p.sm4Masters[index % 4], wrapped, key, false)
                           : unwrap(p.slots[index].master, wrapped, key);
        if (!ok) return fail(body, kPadNoKey);
        roleKey(p.slots[index], role) = key;
    });
    on(sim, kPad, 0x0B, [](PinPad& p, Reader& r, Bytes& body) {
        p.params[0] = r.u8();
        p.params[1] = r.u8();
        if (!r.done()) fail(body, kPadBadRequest);
    });
    // SM4 with the first SM4 master: selector 0 enciphers, 1 deciphers.
    on(sim, kPad, 0x0C, [](PinPad& p, Reader& r, Bytes& body) {
        std::uint8_t sel = r.u8();
        Bytes data = r.bytes(r.be16());
        if (!r.done()) return fail(body, kPadBadRequest);
        if (p.sm4Masters[0].empty()) return fail(body, kPadNoKey);
        Bytes out;
        // The direction is the reverse of 0x25 0x06: here 0 enciphers.
        answer(body, sm4Ecb(p.sm4Masters[0], data, out, sel == 0), out, kPadBadLength);
    });
    on(sim, kPad, 0x0D, [](PinPad& p, Reader& r, Bytes& body) {
        // Takes 16 bytes for each master in array order. The first is the one that 0x25 0x0E and
        // 0x65 0x0C use.
        for (auto& k : p.sm4Masters) k = r.bytes(16);
        if (!r.done()) fail(body, kPadBadRequest);
    });
    on(sim, kPad, 0x0E, [](PinPad& p, Reader& r, Bytes& body) {
        p.active = r.u8();
        r.u8();
        if (!r.done()) fail(body, kPadBadRequest);
    });
    on(sim, kPad, 0x0F, [](PinPad& p, Reader& r, Bytes& body) {
        std::uint8_t index = r.u8();
        Bytes data = r.bytes(r.be16());
        if (!r.done()) return fail(body, kPadBadRequest);
        const Bytes& key = p.slots[index].data;
        if (key.empty()) return fail(body, kPadNoKey);
        // Rounds up to whole 8-byte blocks with zeros: 13 bytes become 16, 8 stay 8 and 0 stay 0.
        // The slot data command 0x25 0x06 adds no such padding.
        data.resize((data.size() + 7) / 8 * 8, 0);
        Bytes out;
        answer(body, tdesEcb(key, data, out, true), out);
    });
    on(sim, kPad, 0x10, [](PinPad& p, Reader& r, Bytes& body) {
        std::uint8_t index = r.u8();
        Bytes data = r.bytes(r.be16());
        std::uint8_t tail = r.u8();
        if (!r.done() || tail != 0) return fail(body, kPadBadRequest);
        const Bytes& key = p.slots[index].mac;
        if (key.empty()) return fail(body, kPadNoKey);
        // Uses algorithm 3 whatever the algorithm mode is, unlike 0x25 0x05.
        Bytes mac = macAlg3(key, data);
        answer(body, !mac.empty(), mac);
    });
    // A fresh SM2 pair for the transfer set-up: public X || Y, then the private scalar.
    on(sim, kPad, 0x12, [](PinPad&, Reader& r, Bytes& body) {
        if (!r.done()) return fail(body, kPadBadRequest);
        // The pair is not stored: it goes out as 64 + 32 = 96 bytes and is released when the
        // handler returns.
        auto k = generate("SM2", 0, 0);
        if (!k) return fail(body, kPadCrypto);
        append(body, sm2Public(k.get()));
        append(body, sm2Private(k.get()));
    });
    on(sim, kPad, 0x13, [](PinPad& p, Reader& r, Bytes& body) {
        if (!r.done()) return fail(body, kPadBadRequest);
        // Draws 384 bytes in one go and keeps the same bytes that are sent.
        p.transfer = randomBytes(112 + 112 + 160);
        append(body, p.transfer);
    });
    on(sim, kPad, 0x14, [](PinPad& p, Reader& r, Bytes& body) {
        p.r2 = r.bytes(112);
        if (!r.done()) fail(body, kPadBadRequest);
    });
}

// The constant exists for its initialiser, which registers install during static initialisation,
// so no other code has to call it by name.
const bool registered = registerFamily("pinpad-keys", install);

}  // namespace
}  // namespace spsim
