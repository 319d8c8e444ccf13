// State of the virtual SP's system family: the transport key and handshake, versions and serial
// numbers, the clock, device-information records, beeper and LEDs, and the faults tests switch on.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "spsim/sim.h"

namespace spsim {

struct SystemState {
    SystemState();

    std::uint8_t transportKey[16];  // the build's transport key setting

    // Handshake (0C 30).
    int handshakes = 0;
    bool hostProven = false;            // the last R || E checked out
    bool authenticated = false;         // the last handshake was answered with status 0
    bool wrongY = false;                // fault: Y is not the encryption of X
    bool silent = false;                // fault: the handshake is never answered
    int unanswered = 0;                 // fault: the next n handshakes get no answer
    std::uint8_t badHostStatus = 0x01;  // status when E is not the encryption of R

    // Status byte to answer a command with instead of 0 (its data still follows), keyed cls << 8 | num.
    std::map<std::uint16_t, std::uint8_t> statusFor;

    std::string firmwareVersion = "SPSIM-V2.3.1";
    Bytes serialBcd;                    // 23 08
    Bytes customerSn;                   // 23 06
    std::int64_t rtcOffsetSeconds = 0;  // the SP clock runs this far from the host's
    std::string rtcStopped;             // when set, the clock stands at this text
    Bytes deviceInfo;
    std::map<std::uint16_t, Bytes> userInfo;
    Bytes spStatus;
    Bytes btName;
    std::uint8_t baudCode = 0;
    int firstRuns = 0;

    // Beeper and LEDs.
    int beeps = 0;
    std::uint32_t beepFirst = 0;
    std::uint32_t beepSecond = 0;
    std::uint8_t beepOn = 0;
    std::uint32_t beepFrequency = 0;
    std::uint8_t ledsLit = 0;  // bit per LED

    // Link test (00 00).
    std::uint8_t linkTestStatus = 0;
    int linkTestFlipAt = -1;  // echo byte index to corrupt, -1 none
};

// RTC text "YYYYMMDDhhmmss" of the SP clock.
std::string rtcText(const SystemState& s);
// 3DES (two-key, one ECB block) with OpenSSL, as the SP computes it.
void spTdes(const std::uint8_t key[16], const std::uint8_t in[8], std::uint8_t out[8], bool encrypt);

}  // namespace spsim
