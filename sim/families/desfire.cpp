// DESFire commands (class 0x50): the SP side of the card's command set. It plays the reader in
// the authentications (with the key the library sends, OpenSSL for the cipher) and turns every
// other command into the card's native frame; the card's status byte is the SP's.
#include "simcards/desfire.h"

#include "simcards/readers.h"
#include "spsim/sim.h"

namespace spsim {
namespace {

using simcards::DesfireCard;
using simcards::DesfireReader;
namespace df = simcards::desfire;

constexpr std::uint8_t kRf = 0x50;
constexpr std::uint8_t kAuthLegacy = 0x0A, kAuthIso = 0x1A, kAuthAes = 0xAA, kAuthEv2First = 0x71,
                       kAuthEv2NonFirst = 0x77;

DesfireCard* desfireCard(Sim& sim, Bytes& body) {
    return simcards::activeCardAs<DesfireCard>(sim.state<simcards::RfField>(), sim.state<simcards::Activation>(), body);
}

Bytes slice(const Bytes& b, std::size_t from, std::size_t n = std::string::npos) {
    if (from > b.size()) return {};
    n = std::min(n, b.size() - from);
    return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + n));
}

Bytes frame(std::uint8_t ins, const Bytes& data = {}) {
    Bytes f{ins};
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

// The reader's half of an authentication; the card's status on its refusals, 0xAE when the
// card's proof does not check.
void authenticate(Sim& sim, const Command& c, Bytes& body, std::uint8_t ins) {
    DesfireCard* card = desfireCard(sim, body);
    if (card == nullptr) return;
    if (c.data.empty()) {
        body = {simcards::kStBadRequest};
        return;
    }
    const std::uint8_t keyNo = c.data[0];
    Bytes key = slice(c.data, 1), first{keyNo};
    if (ins == kAuthEv2First) {
        // Key (16), capability length, capabilities.
        if (c.data.size() < 18 || c.data.size() != 18u + c.data[17]) {
            body = {simcards::kStBadRequest};
            return;
        }
        key = slice(c.data, 1, 16);
        Bytes caps = slice(c.data, 17);
        first.insert(first.end(), caps.begin(), caps.end());
    }
    const bool aes = ins == kAuthAes || ins == kAuthEv2First || ins == kAuthEv2NonFirst;
    const df::Cipher cipher = aes ? df::Cipher::kAes : df::Cipher::kTdes;
    if ((aes && key.size() != 16) || (!aes && key.size() != 8 && key.size() != 16 && key.size() != 24)) {
        body = {simcards::kStBadRequest};
        return;
    }
    Bytes r1 = card->transmit(frame(ins, first));
    if (r1.empty() || r1[0] != df::kMore) {
        body = {r1.empty() ? simcards::kStCardMute : r1[0]};
        return;
    }
    const Bytes encB = slice(r1, 1);
    const std::size_t n = encB.size(), block = aes ? 16 : 8;
    const Bytes zero(block, 0);
    const bool ev2 = ins == kAuthEv2First || ins == kAuthEv2NonFirst;
    Bytes rndB = df::decrypt(cipher, key, zero, encB);
    Bytes rndA = sim.state<DesfireReader>().random(n);
    Bytes msg;
    if (rndB.size() != n || rndA.size() != n) {
        body = {df::kAuthError};
        return;
    }
    Bytes rotB = df::rotl(rndB);
    if (ins == kAuthLegacy) {
        // The reader only deciphers, chaining over what it sends.
        Bytes c1 = df::decrypt(cipher, key, zero, rndA);
        Bytes x = rotB;
        for (std::size_t i = 0; i < x.size() && i < c1.size(); ++i) x[i] ^= c1[i];
        msg = c1;
        Bytes c2 = df::decrypt(cipher, key, zero, x);
        msg.insert(msg.end(), c2.begin(), c2.end());
    } else {
        Bytes plain = rndA;
        plain.insert(plain.end(), rotB.begin(), rotB.end());
        msg = df::encrypt(cipher, key, ev2 ? zero : slice(encB, n - block), plain);
    }
    Bytes r2 = card->transmit(frame(df::kMore, msg));
    if (r2.empty() || r2[0] != df::kOk) {
        body = {r2.empty() ? simcards::kStCardMute : r2[0]};
        return;
    }
    Bytes proof = slice(r2, 1);
    Bytes plain = ins == kAuthLegacy ? df::decrypt(cipher, key, zero, proof)
                                     : df::decrypt(cipher, key, ev2 ? zero : slice(msg, msg.size() - block), proof);
    // EV2 first authentication: the transaction identifier comes before the rotated RndA.
    Bytes rotA = slice(plain, ins == kAuthEv2First ? 4 : 0, n);
    body = {rotA == df::rotl(rndA) ? df::kOk : df::kAuthError};
}

// SP commands that are one native frame, with the request data as the frame's data.
struct Row {
    std::uint8_t num;
    std::uint8_t ins;
    bool extend;  // a communication-mode byte after the file number
};
constexpr Row kRows[] = {
    {0x51, 0x54, false}, {0x52, 0x45, false}, {0x55, 0xCA, false}, {0x56, 0xDA, false}, {0x57, 0x6A, false},
    {0x58, 0x5A, false}, {0x59, 0xFC, false}, {0x5A, 0x60, false}, {0x5B, 0x6F, false}, {0x5C, 0xF5, false},
    {0x5D, 0x5F, false}, {0x5E, 0xCD, false}, {0x5F, 0xCB, false}, {0x60, 0xCC, false}, {0x61, 0xC1, false},
    {0x62, 0xC0, false}, {0x63, 0xDF, false}, {0x64, 0xBD, false}, {0x65, 0x3D, false}, {0x66, 0x6C, false},
    {0x67, 0x0C, false}, {0x68, 0xDC, false}, {0x69, 0x1C, false}, {0x6A, 0x3B, false}, {0x6B, 0xBB, false},
    {0x6C, 0xEB, false}, {0x6D, 0xC7, false}, {0x6E, 0xA7, false}, {0x75, 0x6E, false}, {0x76, 0x51, false},
    {0x77, 0xBD, true},  {0x78, 0x3D, true},  {0x79, 0x6C, true},  {0x7A, 0x0C, true},  {0x7B, 0xDC, true},
    {0x7C, 0x1C, true},  {0x7D, 0x3B, true},  {0x7E, 0xBB, true},
};

void forward(Sim& sim, const Command& c, Bytes& body, const Row& row) {
    DesfireCard* card = desfireCard(sim, body);
    if (card == nullptr) return;
    Bytes data = c.data;
    if (row.extend) {
        if (data.size() < 2) {
            body = {simcards::kStBadRequest};
            return;
        }
        // The mode must be the file's: secure messaging in another mode would not check.
        int comm = card->fileComm(data[0]);
        if (comm >= 0 && comm != data[1]) {
            body = {df::kIntegrity};
            return;
        }
        data.erase(data.begin() + 1);
    }
    body = card->transmit(frame(row.ins, data));
    if (body.empty()) body = {simcards::kStCardMute};
}

void install(Sim& sim) {
    const std::pair<std::uint8_t, std::uint8_t> auths[] = {
        {0x50, kAuthLegacy}, {0x70, kAuthIso}, {0x71, kAuthAes}, {0x72, kAuthEv2First}, {0x73, kAuthEv2NonFirst}};
    for (auto [num, ins] : auths)
        sim.on(kRf, num, [ins = ins](Sim& s, const Command& c, Bytes& body) { authenticate(s, c, body, ins); });
    for (const Row& row : kRows)
        sim.on(kRf, row.num, [row](Sim& s, const Command& c, Bytes& body) { forward(s, c, body, row); });
    // Change key: key number, new key, old key (16 bytes each), version 0.
    sim.on(kRf, 0x53, [](Sim& s, const Command& c, Bytes& body) {
        if (c.data.size() != 33) {
            body = {simcards::kStBadRequest};
            return;
        }
        Command ext = c;
        ext.data = {c.data[0], 0x00, 0x10};
        ext.data.insert(ext.data.end(), c.data.begin() + 1, c.data.end());
        forward(s, ext, body, Row{0x53, 0xC4, false});
    });
    // Change key extend: key number, version, length, new key, old key.
    sim.on(kRf, 0x74, [](Sim& s, const Command& c, Bytes& body) { forward(s, c, body, Row{0x74, 0xC4, false}); });
    // The key version of key 0 of the selected application.
    sim.on(kRf, 0x54, [](Sim& s, const Command& c, Bytes& body) {
        Command k = c;
        k.data = {0x00};
        forward(s, k, body, Row{0x54, 0x64, false});
    });
}

const bool registered = registerFamily("desfire", install);

}  // namespace
}  // namespace spsim
