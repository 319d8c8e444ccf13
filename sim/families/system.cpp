// The SP's system family: transport-key handshake (checks the host's R || E, proves itself with
// X || Y), firmware version, serial numbers, clock, device-information records, beeper, LEDs,
// random numbers and the link-test echo.
#include "spsim/system.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "tarvix_settings.h"

namespace spsim {
namespace {

// Answers the SP's general commands from one SystemState, which tests can also fill in to shape
// the answers. Most handlers go through the local on(), which starts the body with status 00, lets
// the handler append to or replace it, and then applies a status override. The handshake is
// registered directly, because it may have to leave a request unanswered. Its authenticated and
// hostProven flags fall on a reset. The clock is kept as an offset from the computer's time, so
// setting and reading it must both work in UTC.
constexpr std::uint8_t kSys = 0x0C;
constexpr std::uint8_t kSn = 0x23;
constexpr std::uint8_t kBadRequest = 0x02;
constexpr std::uint8_t kNoRecord = 0x03;
constexpr std::size_t kBlock = 8;
constexpr std::size_t kRtcLen = 14;

// Accepts both letter cases and does not check its input; a character that is no hexadecimal digit
// gives a meaningless value.
std::uint8_t nibble(char c) {
    return static_cast<std::uint8_t>(c >= '0' && c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
}

// Neither reader checks bounds, so handlers test the body length before calling them.
std::uint16_t be16(const Bytes& d, std::size_t at) { return static_cast<std::uint16_t>((d[at] << 8) | d[at + 1]); }
std::uint32_t be32(const Bytes& d, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | d[at + i];
    return v;
}

using Body = void (*)(SystemState& st, const Command& c, Bytes& body);

// Registers a handler whose status byte a test can override through statusFor.
void on(Sim& sim, std::uint8_t cls, std::uint8_t num, Body fill) {
    sim.on(cls, num, [cls, num, fill](Sim& s, const Command& c, Bytes& body) {
        auto& st = s.state<SystemState>();
        // Handlers rely on this status byte being there: they append their data after it, and on a
        // bad request replace the whole body.
        body = {0x00};
        fill(st, c, body);
        // The lookup comes after the handler, so an override changes only the status byte; the
        // state change and any data in the answer remain. The key joins class and number, 0x0C31
        // for 0C 31.
        auto it = st.statusFor.find(static_cast<std::uint16_t>((cls << 8) | num));
        if (it != st.statusFor.end() && !body.empty()) body[0] = it->second;
    });
}

void append(Bytes& body, const Bytes& more) { body.insert(body.end(), more.begin(), more.end()); }

void handshake(Sim& sim, const Command& c, Bytes& body) {
    auto& st = sim.state<SystemState>();
    ++st.handshakes;
    // Cleared before anything else, so an unanswered or malformed handshake also ends an earlier
    // authentication.
    st.authenticated = false;
    // silent holds until it is switched off, while unanswered counts down one per request. Either
    // way the request counts in handshakes, and the drop count goes up by one.
    if (st.silent || st.unanswered > 0) {
        if (st.unanswered > 0) --st.unanswered;
        ++sim.faults().drop;
        return;
    }
    if (c.data.size() != 2 * kBlock) {
        body = {kBadRequest};
        return;
    }
    // The host sends R and its encryption E. Encrypting R here with the same transport key must
    // give E, which shows that the host holds the key.
    std::uint8_t e[kBlock];
    spTdes(st.transportKey, c.data.data(), e, true);
    st.hostProven = std::memcmp(e, c.data.data() + kBlock, kBlock) == 0;
    std::uint8_t x[kBlock];
    std::uint8_t y[kBlock];
    RAND_bytes(x, sizeof x);
    spTdes(st.transportKey, x, y, true);
    // Spoils the SP's proof while the status byte stays as it was, so only a host that checks Y
    // itself notices. authenticated then stays false even if the host's half was right.
    if (st.wrongY) y[0] ^= 0x5A;
    // X and Y are sent even when the host's proof failed, so a well-formed request gets a 17-byte
    // body and the status alone tells the result.
    body = {st.hostProven ? std::uint8_t{0x00} : st.badHostStatus};
    body.insert(body.end(), x, x + kBlock);
    body.insert(body.end(), y, y + kBlock);
    st.authenticated = st.hostProven && !st.wrongY;
}

void install(Sim& sim) {
    sim.on(kSys, 0x30, handshake);
    // The host's proof of the transport key lives in the SP's working memory.
    sim.onReset([](Sim& s) {
        // This handler drops just the handshake result; settings, stored records and test switches
        // stay as they are.
        auto& st = s.state<SystemState>();
        st.authenticated = false;
        st.hostProven = false;
    });
    on(sim, kSys, 0x01, [](SystemState& st, const Command&, Bytes& body) {
        body.insert(body.end(), st.firmwareVersion.begin(), st.firmwareVersion.end());
    });
    on(sim, kSys, 0x05, [](SystemState& st, const Command& c, Bytes& body) {
        if (c.data.size() != 2) {
            body = {kBadRequest};
            return;
        }
        // The first byte is a mask, the second switches: 1 lights the masked LEDs, any other value
        // puts them out, and the rest keep their state. With 0x05 lit and mask 0x03, on gives 0x07
        // and off gives 0x04.
        st.ledsLit = c.data[1] == 1 ? (st.ledsLit | c.data[0]) : (st.ledsLit & ~c.data[0]);
    });
    on(sim, kSys, 0x06, [](SystemState& st, const Command& c, Bytes& body) {
        // The first byte must equal the number of bytes after it. A single 00 is valid and clears
        // the name.
        if (c.data.empty() || c.data[0] != c.data.size() - 1) {
            body = {kBadRequest};
            return;
        }
        st.btName.assign(c.data.begin() + 1, c.data.end());
    });
    // An empty body is not refused; it stores code 0.
    on(sim, kSys, 0x07,
       [](SystemState& st, const Command& c, Bytes&) { st.baudCode = c.data.empty() ? 0 : c.data[0]; });
    on(sim, kSys, 0x20, [](SystemState&, const Command&, Bytes& body) {
        std::uint8_t r[kBlock];
        RAND_bytes(r, sizeof r);
        body.insert(body.end(), r, r + kBlock);
    });
    on(sim, kSys, 0x23, [](SystemState& st, const Command&, Bytes&) { ++st.firstRuns; });
    on(sim, kSys, 0x31, [](SystemState& st, const Command& c, Bytes& body) {
        if (c.data.size() != 8) {
            body = {kBadRequest};
            return;
        }
        ++st.beeps;
        st.beepFirst = be32(c.data, 0);
        st.beepSecond = be32(c.data, 4);
    });
    on(sim, kSys, 0x32, [](SystemState& st, const Command&, Bytes& body) { append(body, st.spStatus); });
    on(sim, kSys, 0x37, [](SystemState& st, const Command&, Bytes& body) {
        std::string t = rtcText(st);
        body.insert(body.end(), t.begin(), t.end());
    });
    on(sim, kSys, 0x38, [](SystemState& st, const Command& c, Bytes& body) {
        struct tm tm {};
        std::string t(c.data.begin(), c.data.end());
        // Length and digits are checked first because strptime alone would also take shorter
        // fields. It refuses month 13, but 30 February passes and timegm carries it over into
        // March.
        if (t.size() != kRtcLen || !std::all_of(t.begin(), t.end(), [](char ch) { return ch >= '0' && ch <= '9'; }) ||
            strptime(t.c_str(), "%Y%m%d%H%M%S", &tm) == nullptr) {
            body = {kBadRequest};
            return;
        }
        // A stopped clock text would hide the new time, since rtcText returns it before looking at
        // the offset.
        st.rtcStopped.clear();
        // Only the difference to the computer's clock is kept, so the simulated clock runs on: a
        // time one hour ahead is stored as 3600.
        st.rtcOffsetSeconds = static_cast<std::int64_t>(timegm(&tm)) - static_cast<std::int64_t>(std::time(nullptr));
    });
    on(sim, kSys, 0x39, [](SystemState& st, const Command&, Bytes& body) {
        // The length goes ahead of the record, high byte first: the 9 bytes set by the constructor
        // are announced as 00 09.
        body.push_back(static_cast<std::uint8_t>(st.deviceInfo.size() >> 8));
        body.push_back(static_cast<std::uint8_t>(st.deviceInfo.size()));
        append(body, st.deviceInfo);
    });
    on(sim, kSys, 0x40, [](SystemState& st, const Command& c, Bytes& body) {
        // The size test must come first, as be16 reads two bytes. The announced length has to
        // match exactly; neither missing nor extra bytes are accepted.
        if (c.data.size() < 2 || be16(c.data, 0) != c.data.size() - 2) {
            body = {kBadRequest};
            return;
        }
        st.deviceInfo.assign(c.data.begin() + 2, c.data.end());
    });
    on(sim, kSys, 0x50, [](SystemState& st, const Command& c, Bytes& body) {
        if (c.data.size() < 4 || be16(c.data, 2) != c.data.size() - 4) {
            body = {kBadRequest};
            return;
        }
        // Creates the record or replaces it whole. A length of 0 stores an empty record, which 0C
        // 51 then answers with status 00 and no data, not with kNoRecord.
        st.userInfo[be16(c.data, 0)].assign(c.data.begin() + 4, c.data.end());
    });
    on(sim, kSys, 0x51, [](SystemState& st, const Command& c, Bytes& body) {
        if (c.data.size() != 4) {
            body = {kBadRequest};
            return;
        }
        auto it = st.userInfo.find(be16(c.data, 0));
        if (it == st.userInfo.end()) {
            body = {kNoRecord};
            return;
        }
        // Asking for more than is stored is no error: 100 bytes requested from a 20-byte record
        // return 20. No length is sent along, so the host must take it from the body size.
        std::size_t n = std::min<std::size_t>(it->second.size(), be16(c.data, 2));
        body.insert(body.end(), it->second.begin(), it->second.begin() + static_cast<std::ptrdiff_t>(n));
    });
    on(sim, kSys, 0x52, [](SystemState& st, const Command& c, Bytes&) { st.beepOn = c.data.empty() ? 0 : c.data[0]; });
    on(sim, kSys, 0x53, [](SystemState& st, const Command& c, Bytes& body) {
        if (c.data.size() != 4) {
            body = {kBadRequest};
            return;
        }
        st.beepFrequency = be32(c.data, 0);
    });
    on(sim, kSn, 0x06, [](SystemState& st, const Command&, Bytes& body) { append(body, st.customerSn); });
    on(sim, kSn, 0x08, [](SystemState& st, const Command&, Bytes& body) { append(body, st.serialBcd); });
    on(sim, 0x00, 0x00, [](SystemState& st, const Command& c, Bytes& body) {
        body[0] = st.linkTestStatus;
        append(body, c.data);
        // A negative position switches the fault off, and one past the echoed data has no effect.
        // The index is shifted by 1 to skip the status byte, so position 0 inverts the first
        // echoed byte.
        if (st.linkTestFlipAt >= 0 && static_cast<std::size_t>(st.linkTestFlipAt) < c.data.size()) {
            body[1 + static_cast<std::size_t>(st.linkTestFlipAt)] ^= 0xFF;
        }
    });
}

// Initialized at program start, which is what enters the family; nothing has to call install by
// name.
const bool registered = registerFamily("system", install);

}  // namespace

SystemState::SystemState()
    : serialBcd{0x20, 0x25, 0x07, 0x21, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78},
      customerSn{'C', 'U', 'S', 'T', '-', '0', '0', '4', '2'},
      deviceInfo{'m', 'o', 'd', 'e', 'l', '=', 'S', 'I', 'M'},
      spStatus{0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00} {
    static const char hex[] = TARVIX_SETTING_TRANSPORT_KEY;
    // 32 digits and the closing zero make 33. This checks the length alone, not that the
    // characters are hexadecimal.
    static_assert(sizeof hex == 33, "the transport key setting is 16 bytes of hexadecimal text");
    for (std::size_t i = 0; i < sizeof transportKey; ++i) {
        transportKey[i] = static_cast<std::uint8_t>(nibble(hex[2 * i]) << 4 | nibble(hex[2 * i + 1]));
    }
}

// A stopped clock returns its text unchanged, whatever it holds. Otherwise the offset is added to
// the current time and formatted in UTC, the counterpart of timegm in 0C 38.
std::string rtcText(const SystemState& s) {
    if (!s.rtcStopped.empty()) return s.rtcStopped;
    std::time_t now = std::time(nullptr) + static_cast<std::time_t>(s.rtcOffsetSeconds);
    struct tm tm {};
    gmtime_r(&now, &tm);
    char text[kRtcLen + 1];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &tm);
    return text;
}

// Handles exactly one 8-byte block with a two-key triple DES key. With padding off, the update
// call delivers the whole block at once in both directions, so no final call is needed; with
// padding on, decryption would hold the block back.
void spTdes(const std::uint8_t key[16], const std::uint8_t in[8], std::uint8_t out[8], bool encrypt) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    EVP_CipherInit_ex(ctx, EVP_des_ede_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_CipherUpdate(ctx, out, &n, in, static_cast<int>(kBlock));
    EVP_CIPHER_CTX_free(ctx);
}

}  // namespace spsim
