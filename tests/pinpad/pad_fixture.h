// Fixture of the PIN pad tests: the library on a pty against the virtual SP, test keys loaded
// through the library itself, scripted answers and keypad presses, and a log search for secrets.
#pragma once
#include <algorithm>
#include <cctype>

#include "cards/cards_fixture.h"
#include "crypto/oracle.h"
#include "spsim/pinpad.h"
#include "tarvix/pad.h"

namespace padtest {

using cardtest::Bytes;
using testsupport::fromHex;
using testsupport::toHex;

inline constexpr u8 kCanary = 0xEE;
// The virtual pad's statuses are the ones the library's error table names.
static_assert(SDK_PADERR_BASE - spsim::kPadNoKey == SDK_PAD_NOKEY &&
              SDK_PADERR_BASE - spsim::kPadPinPending == SDK_PAD_PINPENDING &&
              SDK_PADERR_BASE - spsim::kPadCancelled == SDK_PAD_PINCANCELLED &&
              SDK_PADERR_BASE - spsim::kPadNoCard == SDK_PAD_NOCARD);
inline const Bytes kMaster = fromHex("0123456789ABCDEF FEDCBA9876543210");
inline const Bytes kPinKey = fromHex("1C1C1C1C1C1C1C1C 2A2A2A2A2A2A2A2A");
inline const Bytes kMacKey = fromHex("0123456789ABCDEF FEDCBA9876543210");
inline const Bytes kDataKey = fromHex("89ABCDEF01234567 7654321089ABCDEF");

class PadLink : public cardtest::CardLink {
protected:
    spsim::PinPad& pad() { return sim.state<spsim::PinPad>(); }
    // Answers cls/num with body (status byte first) from now on.
    void answer(u8 cls, u8 num, const Bytes& body) {
        sim.on(cls, num, [body](spsim::Sim&, const spsim::Command&, Bytes& out) { out = body; });
    }
    void press(const std::string& keys) { spsim::pressKeys(sim, keys); }
    // Master key in the clear, then PIN, MAC and data keys enciphered under it, all through the library.
    void loadKeys(u8 index) {
        ASSERT_EQ(sdkPadUpMastKey(index, kMaster.data(), static_cast<u32>(kMaster.size())), 0);
        Bytes pin = oracle::desEcb(kMaster, kPinKey, true), mac = oracle::desEcb(kMaster, kMacKey, true),
              data = oracle::desEcb(kMaster, kDataKey, true);
        ASSERT_EQ(sdkPadUpWorkKey(index, pin.data(), 16, mac.data(), 16, data.data(), 16), 0);
    }
    std::size_t sent() { return sim.requestCount(); }

    // True when a secret shows in the log, as dump hex (spaced or not, either case) or as text.
    bool logShows(const Bytes& secret) {
        std::string want = compact(toHex(secret));
        for (const std::string& line : log.lines()) {
            if (compact(line).find(want) != std::string::npos) return true;
        }
        return false;
    }
    bool logShowsText(const std::string& text) { return log.contains(text); }

private:
    static std::string compact(const std::string& s) {
        std::string out;
        for (char c : s) {
            if (c != ' ') out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        }
        return out;
    }
};

inline Bytes canaried(std::size_t n) { return Bytes(n, kCanary); }
inline Bytes ascii(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace padtest
