// State of the virtual SP's PIN pad: master and working keys by index, keys by identifier, DUKPT
// registers, PIN entry driven by scripted key presses, and the OpenSSL primitives it computes with.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "spsim/sim.h"

struct evp_pkey_st;

namespace spsim {

// Status bytes of the virtual PIN pad (its own numbering).
inline constexpr std::uint8_t kPadBadRequest = 0x01;
inline constexpr std::uint8_t kPadNoKey = 0x02;
inline constexpr std::uint8_t kPadBadLength = 0x03;
inline constexpr std::uint8_t kPadPinPending = 0x04;  // entry still running: no Enter yet
inline constexpr std::uint8_t kPadCancelled = 0x05;
inline constexpr std::uint8_t kPadPinTimeout = 0x06;
inline constexpr std::uint8_t kPadNoEntry = 0x07;  // no PIN entered to use
inline constexpr std::uint8_t kPadNoCard = 0x08;
inline constexpr std::uint8_t kPadCrypto = 0x09;

// Key values 65 07 reports: a digit shows only as '*'.
inline constexpr std::uint8_t kKeyNone = 0x00;
inline constexpr std::uint8_t kKeyDigit = '*';
inline constexpr std::uint8_t kKeyBackspace = 0x08;
inline constexpr std::uint8_t kKeyClear = 0x2E;
inline constexpr std::uint8_t kKeyEnter = 0x0D;
inline constexpr std::uint8_t kKeyCancel = 0x1B;
inline constexpr std::uint8_t kKeyTimeout = 0xFF;

// Test commands (class 0x7E) of these families: keypad presses, a swipe, the MPOS card.
inline constexpr std::uint8_t kTestKeys = 0x10;      // data: key script, e.g. "1234E"
inline constexpr std::uint8_t kTestSwipe = 0x11;     // data: track 1, 0x00, track 2, 0x00, track 3
inline constexpr std::uint8_t kTestMposCard = 0x12;  // data: card number, 0x00, track 2, 0x00, field 55 hex

// Working key roles inside a key slot.
enum class KeyRole : std::uint8_t { kPin = 1, kMac = 2, kData = 3 };

struct KeySlot {
    Bytes master;
    Bytes pin, mac, data;
};

struct IdKey {
    std::uint8_t alg = 0;  // 0 TDES, 1 SM4, 2 AES, 3 SM2, 4 RSA
    Bytes key;
    std::shared_ptr<evp_pkey_st> pkey;  // SM2 and RSA
    std::uint32_t uses = 0;
};

struct Dukpt {
    Bytes ipek;                          // 16 bytes
    std::array<std::uint8_t, 10> ksn{};  // counter in the low 21 bits
    bool loaded = false;
};

struct PinEntry {
    enum class Phase { kIdle, kEntering, kDone, kCancelled, kTimedOut };
    Phase phase = Phase::kIdle;
    std::string digits;  // the PIN as keyed: never leaves the SP in clear
    std::uint8_t minLen = 4, maxLen = 12;
    std::uint32_t timeoutMs = 0;
    std::uint8_t mode = 0;
    std::deque<char> script;  // presses not yet made: digits, C clear, B backspace, E enter, X cancel, T timeout
    std::array<std::uint8_t, 10> layout{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    int starts = 0;
};

struct PinPad {
    std::map<std::uint8_t, KeySlot> slots;
    std::map<std::uint8_t, IdKey> byId;
    std::map<std::uint8_t, Dukpt> dukpt;
    std::array<Bytes, 4> sm4Masters;  // 65 0D: four 16-byte keys
    std::uint8_t algMode = 0;         // 0 TDES, 1 SM4
    std::uint8_t active = 0;          // 65 0E: slot of 65 11
    std::uint8_t params[2] = {};
    Bytes r2;
    Bytes transfer;
    PinEntry entry;
    int inits = 0;
    // Status for the next answers of any PIN pad command, in order (the answer's data still follows).
    std::deque<std::uint8_t> forcedStatus;
};

// Resets PIN entry, as 0C 05 with an empty body does.
void padInit(Sim& sim);
// Adds presses to the keypad script.
void pressKeys(Sim& sim, const std::string& keys);

// ---- OpenSSL primitives of the virtual SP (keys of 8, 16 or 24 bytes for TDES) --------
bool tdesEcb(const Bytes& key, const Bytes& in, Bytes& out, bool encrypt);
bool tdesCbc(const Bytes& key, const Bytes& in, Bytes& out, bool encrypt);
bool sm4Ecb(const Bytes& key, const Bytes& in, Bytes& out, bool encrypt);
bool aesEcb(const Bytes& key, const Bytes& in, Bytes& out, bool encrypt);
// ISO 9797-1 algorithm 1 (full TDES CBC-MAC) and 3 (single DES CBC, TDES last), padding method 1.
Bytes macAlg1(const Bytes& key, const Bytes& data);
Bytes macAlg3(const Bytes& key, const Bytes& data);
Bytes randomBytes(std::size_t n);
Bytes hexBytes(const std::string& hex);

}  // namespace spsim
