// Mifare Classic, Mifare Plus and NTAG commands (class 0x50) on the card in the field.
#include "simcards/mifare.h"

#include "simcards/readers.h"
#include "spsim/sim.h"

namespace spsim {
namespace {

using simcards::CardStatus;
using simcards::MifareClassicCard;
using simcards::MifarePlusCard;
using simcards::NtagCard;

// Turns each request into a call on the card now active in the field and the result into a status
// byte, followed by data when there is any. The helper template on registers a handler for one
// card class and runs it only if the active card is of that class. A handler checks the request
// length first, then cuts its arguments out with part and memoryOrder, calls the card and passes
// the result to answer. The card objects hold all the state, such as what an authentication has
// opened, so the handlers keep nothing between commands.
constexpr std::uint8_t kRf = 0x50;

template <class C>
C* cardAs(Sim& sim, Bytes& body) {
    return simcards::activeCardAs<C>(sim.state<simcards::RfField>(), sim.state<simcards::Activation>(), body);
}

// A request of exactly n data bytes, else the bad-request status.
bool sized(const Command& c, std::size_t n, Bytes& body) {
    if (c.data.size() == n) return true;
    body = {simcards::kStBadRequest};
    return false;
}

// Data follows the status only on kOk, so a handler may pass its output buffer without looking at
// the status; what a failed read left there is dropped.
void answer(Bytes& body, CardStatus st, const Bytes& data = {}) {
    body = {simcards::spStatus(st)};
    if (st == CardStatus::kOk) body.insert(body.end(), data.begin(), data.end());
}

// There is no range check here: callers first establish through sized that from + n bytes are
// present.
Bytes part(const Command& c, std::size_t from, std::size_t n) {
    return Bytes(c.data.begin() + static_cast<long>(from), c.data.begin() + static_cast<long>(from + n));
}

// Key types as the SP takes them: 0x60 / 'A' / 0 for key A, 0x61 / 'B' / 1 for key B.
int keyType(std::uint8_t t) {
    if (t == 0x60 || t == 'A' || t == 0x00) return 'A';
    if (t == 0x61 || t == 'B' || t == 0x01) return 'B';
    // Zero cannot be mistaken for a key type, since both valid results are letters. Callers test
    // for it before they cast to char.
    return 0;
}

// Low byte first, so the bytes 01 90 give 0x9001. Both at and at + 1 must lie inside the data,
// which the callers' length checks ensure.
std::uint16_t memoryOrder(const Command& c, std::size_t at) {
    return static_cast<std::uint16_t>(c.data[at] | (c.data[at + 1] << 8));
}

template <class C, class F>
void on(Sim& sim, std::uint8_t num, F f) {
    sim.on(kRf, num, [f](Sim& s, const Command& c, Bytes& body) {
        // The body goes into the lookup as well, because on a null card the handler is not run and
        // nothing more is written here.
        if (C* card = cardAs<C>(s, body)) f(*card, c, body);
    });
}

void installClassic(Sim& sim) {
    on<MifareClassicCard>(sim, 0x06, [](MifareClassicCard& card, const Command& c, Bytes& body) {
        // The count at offset 2 must exist before it can enter the exact length: a six-byte key
        // needs 3 + 6 = 9 bytes.
        if (c.data.size() < 3 || !sized(c, 3u + c.data[2], body)) return;
        int t = keyType(c.data[0]);
        if (t == 0) return answer(body, CardStatus::kBadParameter);
        answer(body, card.authenticate(static_cast<char>(t), c.data[1], part(c, 3, c.data[2])));
    });
    on<MifareClassicCard>(sim, 0x07, [](MifareClassicCard& card, const Command& c, Bytes& body) {
        if (!sized(c, 1, body)) return;
        Bytes out;
        CardStatus st = card.read(c.data[0], out);
        answer(body, st, out);
    });
    on<MifareClassicCard>(sim, 0x08, [](MifareClassicCard& card, const Command& c, Bytes& body) {
        if (c.data.size() < 2 || !sized(c, 2u + c.data[1], body)) return;
        answer(body, card.write(c.data[0], part(c, 2, c.data[1])));
    });
    on<MifareClassicCard>(sim, 0x09, [](MifareClassicCard& card, const Command& c, Bytes& body) {
        if (!sized(c, 6, body)) return;
        // The amount arrives high byte first and is signed, so FF FF FF FE becomes -2. The top
        // byte is widened to unsigned before the shift, as 0x80 or more shifted by 24 would not
        // fit an int.
        auto v = static_cast<std::int32_t>((static_cast<std::uint32_t>(c.data[2]) << 24) | (c.data[3] << 16) |
                                           (c.data[4] << 8) | c.data[5]);
        answer(body, card.value(c.data[0], c.data[1], v));
    });
    on<MifareClassicCard>(sim, 0x0A, [](MifareClassicCard& card, const Command& c, Bytes& body) {
        if (!sized(c, 1, body)) return;
        std::int32_t v = 0;
        CardStatus st = card.readValue(c.data[0], v);
        // The shifts work on the unsigned copy, so a negative value is sent as its two's
        // complement bytes, high byte first, as command 09 takes it. On failure answer leaves
        // these four bytes out.
        auto u = static_cast<std::uint32_t>(v);
        answer(body, st,
               {static_cast<std::uint8_t>(u >> 24), static_cast<std::uint8_t>(u >> 16),
                static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u)});
    });
    // Selector 1 is the sector, selector 2 the key type.
    on<MifareClassicCard>(sim, 0x0B, [](MifareClassicCard& card, const Command& c, Bytes& body) {
        // The length test stands first so that the count byte exists when it is compared. Only
        // six-byte keys pass: 3 + 6 = 9 bytes in all.
        if (!sized(c, 9, body) || c.data[2] != 6) {
            body = {simcards::kStBadRequest};
            return;
        }
        int t = keyType(c.data[1]);
        if (t == 0) return answer(body, CardStatus::kBadParameter);
        answer(body, card.changeKey(c.data[0], static_cast<char>(t), part(c, 3, 6)));
    });
}

void installPlus(Sim& sim) {
    on<MifarePlusCard>(sim, 0x1A, [](MifarePlusCard& card, const Command& c, Bytes& body) {
        if (sized(c, 2, body)) answer(body, card.writePerso(memoryOrder(c, 0)));
    });
    on<MifarePlusCard>(sim, 0x1B, [](MifarePlusCard& card, const Command& c, Bytes& body) {
        if (sized(c, 0, body)) answer(body, card.commitPerso());
    });
    on<MifarePlusCard>(sim, 0x1C, [](MifarePlusCard& card, const Command& c, Bytes& body) {
        // Seventeen bytes are one level byte and a 16-byte key block, which starts at offset 1.
        if (sized(c, 17, body)) answer(body, card.switchLevel(c.data[0], part(c, 1, 16)));
    });
    on<MifarePlusCard>(sim, 0x1D, [](MifarePlusCard& card, const Command& c, Bytes& body) {
        if (sized(c, 18, body)) answer(body, card.firstAuthenticate(memoryOrder(c, 0), part(c, 2, 16)));
    });
    on<MifarePlusCard>(sim, 0x20, [](MifarePlusCard& card, const Command& c, Bytes& body) {
        // Two address bytes, low byte first, then the count that goes to the card unchanged.
        if (!sized(c, 3, body)) return;
        Bytes out;
        CardStatus st = card.l3Read(memoryOrder(c, 0), c.data[2], out);
        answer(body, st, out);
    });
    on<MifarePlusCard>(sim, 0x21, [](MifarePlusCard& card, const Command& c, Bytes& body) {
        if (c.data.size() < 3 || !sized(c, 3u + c.data[2], body)) return;
        answer(body, card.l3Write(memoryOrder(c, 0), part(c, 3, c.data[2])));
    });
}

void installNtag(Sim& sim) {
    on<NtagCard>(sim, 0x10, [](NtagCard& card, const Command& c, Bytes& body) {
        if (sized(c, 0, body)) answer(body, CardStatus::kOk, card.version);
    });
    on<NtagCard>(sim, 0x11, [](NtagCard& card, const Command& c, Bytes& body) {
        if (!sized(c, 2, body)) return;
        Bytes out;
        CardStatus st = card.fastRead(c.data[0], c.data[1], out);
        answer(body, st, out);
    });
    on<NtagCard>(sim, 0x12, [](NtagCard& card, const Command& c, Bytes& body) {
        if (sized(c, 5, body)) answer(body, card.write(c.data[0], part(c, 1, 4)));
    });
    on<NtagCard>(sim, 0x13, [](NtagCard& card, const Command& c, Bytes& body) {
        if (!sized(c, 0, body)) return;
        // The counter goes out as 24 bits, low byte first, unlike the Classic values: 0x012345 is
        // sent as 45 23 01. Bits above the 24th are not reported.
        answer(body, CardStatus::kOk,
               {static_cast<std::uint8_t>(card.counter), static_cast<std::uint8_t>(card.counter >> 8),
                static_cast<std::uint8_t>(card.counter >> 16)});
    });
    on<NtagCard>(sim, 0x14, [](NtagCard& card, const Command& c, Bytes& body) {
        if (sized(c, 4, body)) answer(body, card.authenticate(c.data));
    });
    // The two bytes are AUTH0 and ACCESS.
    on<NtagCard>(sim, 0x15, [](NtagCard& card, const Command& c, Bytes& body) {
        if (sized(c, 2, body)) answer(body, card.protect(c.data[0], c.data[1]));
    });
    on<NtagCard>(sim, 0x16, [](NtagCard& card, const Command& c, Bytes& body) {
        if (sized(c, 4, body)) answer(body, card.changePassword(c.data));
    });
}

void install(Sim& sim) {
    // The three groups use separate command numbers within the one class, so a number alone fixes
    // which card class its handler asks for. A new command needs a number that none of them has
    // taken.
    installClassic(sim);
    installPlus(sim);
    installNtag(sim);
}

const bool registered = registerFamily("mifare", install);

}  // namespace
}  // namespace spsim
