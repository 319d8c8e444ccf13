// The SP's boot loader: letter-pair commands, the mutual 3DES handshake under the two boot
// keys, the image download with its check, and the jump back to the application.
#include <cstdint>

#include "spsim/load.h"
#include "spsim/scp03.h"
#include "tarvix_settings.h"

namespace spsim {
namespace {
constexpr std::uint8_t kOk = 0x00;
constexpr std::uint8_t kNotInBoot = kUnknownStatus;  // the application does not know the command
constexpr std::uint8_t kBadLength = 0x01;
constexpr std::uint8_t kNoSize = 0x02;       // data before L E
constexpr std::uint8_t kTooMuch = 0x03;      // more data than announced, or a block over 1024
constexpr std::uint8_t kCheckFailed = 0x04;  // E X after an incomplete image
constexpr std::uint8_t kHandshakeFailed = 0x05;
constexpr std::uint8_t kNoType = 0x06;  // L E before A P / L I
constexpr std::size_t kMaxBlock = 1024;
constexpr std::size_t kChallenge = 8;

bool isBootCommand(const Command& c) {
    static const std::uint8_t kCodes[][2] = {{'J', 'U'}, {'A', 'P'}, {'L', 'I'}, {'L', 'E'},
                                             {'D', 'A'}, {'E', 'X'}, {'O', 'O'}, {'D', 'I'}};
    for (const auto& k : kCodes) {
        if (c.cls == k[0] && c.num == k[1]) return true;
    }
    return false;
}

// While the boot loader runs, application commands go unanswered, and on UART so does
// anything sent at a rate other than the boot loader's.
bool listening(Sim& sim, const Command& c) {
    auto& b = sim.state<BootLoader>();
    if (!b.active) return true;
    const bool heard = isBootCommand(c) && (b.rate == 0 || sim.lineRate() == 0 || sim.lineRate() == b.rate);
    if (!heard) ++b.ignored;
    return heard;
}

void jumpToApplication(BootLoader& b) {
    b.active = false;
    b.rate = 0;
    b.stage = 0;
    b.shaken = false;
    b.resetDownload();
    ++b.jumps;
}

void handshake(BootLoader& b, const Command& c, Bytes& body) {
    if (c.data.size() != kChallenge) {
        b.stage = 0;
        body = {kBadLength};
        return;
    }
    if (b.stage == 0) {
        // First step: prove K1 by returning R, and challenge the host (no status byte here).
        body = ossl::tdes2Ecb(b.key1, c.data, false);
        b.challenge = ossl::random(kChallenge);
        body.insert(body.end(), b.challenge.begin(), b.challenge.end());
        b.stage = 1;
        b.shaken = false;
        return;
    }
    b.stage = 0;
    ++b.handshakes;
    b.shaken = ossl::tdes2Ecb(b.key2, b.challenge, true) == c.data;
    body = {b.shaken ? kOk : kHandshakeFailed};
}

void exitCommand(BootLoader& b, Bytes& body) {
    if (!b.sizeKnown) {  // nothing downloaded: a plain jump
        jumpToApplication(b);
        body = {kOk};
        return;
    }
    if (b.image.size() != b.size) {
        body = {kCheckFailed};
        return;
    }
    if (b.kind == 'I') {
        b.font = b.image;
    } else {
        b.firmware = b.image;
    }
    b.installedBlocks = b.blocks;
    ++b.installs;
    jumpToApplication(b);
    body = {kOk};
}

void install(Sim& sim) {
    sim.setListener(listening);
    auto boot = [&sim](std::uint8_t a, std::uint8_t b, void (*f)(BootLoader&, const Command&, Bytes&)) {
        sim.on(a, b, [f](Sim& s, const Command& c, Bytes& body) {
            auto& bl = s.state<BootLoader>();
            if (!bl.active) {
                body = {kNotInBoot};
                return;
            }
            f(bl, c, body);
        });
    };
    sim.on('J', 'U', [](Sim& s, const Command&, Bytes& body) {
        auto& b = s.state<BootLoader>();
        if (!b.active) {
            b.active = true;
            b.rate = 0;  // entered from the application: it keeps the application's rate
            b.stage = 0;
            b.resetDownload();
        }
        body = {kOk};
    });
    boot('A', 'P', [](BootLoader& b, const Command&, Bytes& body) {
        b.resetDownload();
        b.kind = 'P';
        body = {kOk};
    });
    boot('L', 'I', [](BootLoader& b, const Command&, Bytes& body) {
        b.resetDownload();
        b.kind = 'I';
        body = {kOk};
    });
    boot('L', 'E', [](BootLoader& b, const Command& c, Bytes& body) {
        if (c.data.size() != 4) {
            body = {kBadLength};
            return;
        }
        if (b.kind == 0) {
            body = {kNoType};
            return;
        }
        b.size = static_cast<std::uint32_t>(c.data[0]) << 24 | static_cast<std::uint32_t>(c.data[1]) << 16 |
                 static_cast<std::uint32_t>(c.data[2]) << 8 | c.data[3];
        b.sizeKnown = true;
        b.image.clear();
        b.blocks.clear();
        body = {kOk};
    });
    boot('D', 'A', [](BootLoader& b, const Command& c, Bytes& body) {
        if (!b.sizeKnown) {
            body = {kNoSize};
            return;
        }
        if (c.data.empty() || c.data.size() > kMaxBlock || b.image.size() + c.data.size() > b.size) {
            body = {kTooMuch};
            return;
        }
        b.image.insert(b.image.end(), c.data.begin(), c.data.end());
        b.blocks.push_back(c.data.size());
        body = {kOk};
    });
    boot('E', 'X', [](BootLoader& b, const Command&, Bytes& body) { exitCommand(b, body); });
    boot('O', 'O', handshake);
}

const bool registered = registerFamily("boot-loader", install);
}  // namespace

BootLoader::BootLoader()
    : key1(ossl::fromHex(TARVIX_SETTING_BOOT_KEY_1)), key2(ossl::fromHex(TARVIX_SETTING_BOOT_KEY_2)) {}

void BootLoader::powerUpInBoot() {
    active = true;
    rate = kBootRate;
    stage = 0;
    shaken = false;
    resetDownload();
}

void BootLoader::resetDownload() {
    kind = 0;
    sizeKnown = false;
    size = 0;
    image.clear();
    blocks.clear();
}

}  // namespace spsim
