// State of the virtual SP's boot loader and key provisioning store, for tests and tools.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "spsim/sim.h"

namespace spsim {

struct BootLoader {
    static constexpr std::uint32_t kBootRate = 230400;

    BootLoader();
    // The SP comes up in its boot loader, as after a power cycle in the middle of an update:
    // on UART it then listens at 230400 bit/s only.
    void powerUpInBoot();

    bool active = false;     // the boot loader runs instead of the application
    std::uint32_t rate = 0;  // UART rate it listens at; 0: the rate the application used (after J U)
    Bytes key1, key2;        // handshake keys, from the build settings

    // Handshake.
    int stage = 0;        // 1 after the first step was answered
    Bytes challenge;      // R2 of the current handshake
    bool shaken = false;  // the last handshake succeeded
    int handshakes = 0;

    // Download.
    std::uint8_t kind = 0;  // 'P' application, 'I' font; 0 before A P / L I
    bool sizeKnown = false;
    std::uint32_t size = 0;
    Bytes image;
    std::vector<std::size_t> blocks;

    // Results.
    Bytes firmware;                            // the last application image checked and installed
    std::vector<std::size_t> installedBlocks;  // block sizes of the last installed image
    Bytes font;
    int installs = 0;
    int jumps = 0;    // returns to the application
    int ignored = 0;  // requests not answered while the boot loader runs

    void resetDownload();
};

struct Provisioning {
    Provisioning();
    std::vector<Bytes> keyBlocks;  // 25 08
    Bytes devKey;                  // 25 0B
    Bytes pubKey;                  // 25 0C, read by 25 0D
    Bytes customerSn;              // 23 05
    Bytes serial;                  // 23 07
    Bytes lastPubEncRequest;       // 25 07
    Bytes unlockData;              // 25 0A
    Bytes customerKey;             // 64 bytes, checked by 0C 54 and replaced by 0C 55
    std::array<std::uint8_t, 5> pukStatus{{0x00, 0x00, 0x00, 0x01, 0x01}};
    // Status byte of the next answers, in order (each one answered with that status and no data).
    std::deque<std::uint8_t> failures;
};

}  // namespace spsim
