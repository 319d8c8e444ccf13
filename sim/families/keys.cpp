// Key provisioning store of the SP: key blocks, device key, public key, serial numbers,
// public-key status and the customer key, with scripted failures for the status mappings.
#include <algorithm>

#include "spsim/load.h"

namespace spsim {
namespace {
constexpr std::uint8_t kOk = 0x00;
constexpr std::uint8_t kBadLength = 0x01;
constexpr std::uint8_t kKeyWrong = 0x02;
constexpr std::size_t kDevKey = 16;
constexpr std::size_t kCustomerKey = 64;
constexpr std::size_t kPubEncAnswer = 264;
constexpr std::size_t kUnlockAnswer = 256;

// Length-prefixed data, or false when the prefix disagrees with what arrived.
bool prefixed(const Bytes& data, Bytes& out) {
    // Two bytes are needed before the prefix can be read, and without them the subtraction below
    // would wrap. Here 00 03 must be followed by exactly three bytes; on any mismatch out is left
    // untouched.
    if (data.size() < 2) return false;
    const std::size_t n = static_cast<std::size_t>(data[0]) << 8 | data[1];
    if (n != data.size() - 2) return false;
    out.assign(data.begin() + 2, data.end());
    return true;
}

using Action = void (*)(Provisioning& p, const Command& c, Bytes& body);

// Every command registered here shares one failure queue. Each entry answers one command,
// whichever comes next, and the action is skipped, so the stored keys and numbers do not change.
// An entry of zero also skips the action.
void add(Sim& sim, std::uint8_t cls, std::uint8_t num, Action act) {
    sim.on(cls, num, [act](Sim& s, const Command& c, Bytes& body) {
        auto& p = s.state<Provisioning>();
        if (!p.failures.empty()) {
            body = {p.failures.front()};
            p.failures.pop_front();
            return;
        }
        act(p, c, body);
    });
}

void install(Sim& sim) {
    add(sim, 0x25, 0x07, [](Provisioning& p, const Command& c, Bytes& body) {
        p.lastPubEncRequest = c.data;
        body = {kOk};
        // A deterministic answer the tests can recognise: byte i is (i + request length) & 0xFF.
        for (std::size_t i = 0; i < kPubEncAnswer; ++i) body.push_back(static_cast<std::uint8_t>(i + c.data.size()));
    });
    add(sim, 0x25, 0x08, [](Provisioning& p, const Command& c, Bytes& body) {
        Bytes block;
        if (!prefixed(c.data, block)) {
            body = {kBadLength};
            return;
        }
        // Blocks are appended in order of arrival and duplicates are kept.
        p.keyBlocks.push_back(block);
        body = {kOk};
    });
    add(sim, 0x25, 0x09, [](Provisioning&, const Command&, Bytes& body) {
        body = {kOk};
        // The 256 bytes run from 0xFF down to 0x00, each value once.
        for (std::size_t i = 0; i < kUnlockAnswer; ++i) body.push_back(static_cast<std::uint8_t>(0xFF - i));
    });
    add(sim, 0x25, 0x0A, [](Provisioning& p, const Command& c, Bytes& body) {
        // With a bad prefix the earlier unlock data stays, because prefixed() writes only on
        // success.
        body = {prefixed(c.data, p.unlockData) ? kOk : kBadLength};
    });
    add(sim, 0x25, 0x0B, [](Provisioning& p, const Command& c, Bytes& body) {
        if (c.data.size() != kDevKey) {
            body = {kBadLength};
            return;
        }
        p.devKey = c.data;
        body = {kOk};
    });
    add(sim, 0x25, 0x0C,
        [](Provisioning& p, const Command& c, Bytes& body) { body = {prefixed(c.data, p.pubKey) ? kOk : kBadLength}; });
    // Returns what 25 0C last stored, without a length prefix; while no key is stored the answer
    // is the status byte alone.
    add(sim, 0x25, 0x0D, [](Provisioning& p, const Command&, Bytes& body) {
        body = {kOk};
        body.insert(body.end(), p.pubKey.begin(), p.pubKey.end());
    });
    // Any length is accepted, including an empty number, and replaces the previous one.
    add(sim, 0x23, 0x05, [](Provisioning& p, const Command& c, Bytes& body) {
        p.customerSn = c.data;
        body = {kOk};
    });
    add(sim, 0x23, 0x07, [](Provisioning& p, const Command& c, Bytes& body) {
        p.serial = c.data;
        body = {kOk};
    });
    add(sim, 0x0C, 0x33, [](Provisioning& p, const Command&, Bytes& body) {
        body = {kOk};
        body.insert(body.end(), p.pukStatus.begin(), p.pukStatus.end());
    });
    // Only compares the key and changes nothing. A wrong length and a wrong key get different
    // statuses.
    add(sim, 0x0C, 0x54, [](Provisioning& p, const Command& c, Bytes& body) {
        if (c.data.size() != kCustomerKey) {
            body = {kBadLength};
            return;
        }
        body = {c.data == p.customerKey ? kOk : kKeyWrong};
    });
    add(sim, 0x0C, 0x55, [](Provisioning& p, const Command& c, Bytes& body) {
        // The request is the current key followed by the new one, 64 bytes each.
        if (c.data.size() != 2 * kCustomerKey) {
            body = {kBadLength};
            return;
        }
        // The length was checked above, so the comparison with the 64-byte key stays inside the
        // request; it covers only the first half.
        if (!std::equal(p.customerKey.begin(), p.customerKey.end(), c.data.begin())) {
            body = {kKeyWrong};
            return;
        }
        // Reached only after the current key matched, so a refused change keeps the old key. From
        // here on 0C 54 answers success for the new key only.
        p.customerKey.assign(c.data.begin() + kCustomerKey, c.data.end());
        body = {kOk};
    });
}

const bool registered = registerFamily("key-provisioning", install);
}  // namespace

// The customer key the SP leaves the factory with (simulator only): 64 zero bytes.
Provisioning::Provisioning() : customerKey(kCustomerKey, 0x00) {}

}  // namespace spsim
