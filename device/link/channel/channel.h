// The SCP03 channel (security level 0x33) around the road to the SP: one session record, the
// mutual authentication that fills it, and the wrapping of card commands while it is open.
// The card families ask the channel whether it is open and hand it their commands and answers;
// the CMAC and key derivation beneath it are pure functions of device/crypto/.
#pragma once
#include <cstddef>
#include <cstdint>

#include "link/exchange.h"
#include "tarvix/types.h"

namespace cmd {
inline constexpr sp::Cmd SCP03_INIT_UPDATE{0x0C, 0x56};
inline constexpr sp::Cmd SCP03_EXT_AUTH{0x0C, 0x57};
}  // namespace cmd

namespace channel {

inline constexpr std::size_t kKey = 16;
inline constexpr std::size_t kChallenge = 8;
inline constexpr std::size_t kCryptogram = 8;
inline constexpr std::size_t kMac = 8;
inline constexpr u8 kSecurityLevel = 0x33;

// Everything one session holds: session keys, both cryptograms, the MAC chaining value, the
// command counter of the encryption ICV, and whether sdkSetSCP03Key opened it.
struct Session {
    u8 senc[kKey];
    u8 smac[kKey];
    u8 srmac[kKey];
    u8 chain[kKey];
    u8 cardCryptogram[kCryptogram];
    u8 hostCryptogram[kCryptogram];
    u32 count;
    bool open;
};

// The process-wide session.
Session& session();

// Wipes keys, cryptograms and the chaining value, and closes the channel.
void reset();

bool isOpen();
void setOpen(bool open);

// What wrapping may add to a command, and the buffer a wrapped card command is built in.
inline constexpr std::size_t kWrapGrowth = 32;
inline constexpr std::size_t kWrapBuf = 1024;

// A card command wrapped into out (kWrapBuf bytes): 0, or the channel's refusal code.
s32 wrapCommand(const u8* apdu, u32 len, u8* out, u32* outLen);

// A card answer (data and status word, *len bytes) in the caller's buffer, replaced by its plain
// data and the status word: 0, or the channel's refusal code.
s32 unwrapAnswer(u8* rsp, s32* len);

// The buffer the last unwrapped card answer passes through, for its test: it is wiped as soon as
// the answer has been copied to the caller.
sp::Buffer unwrappedAnswer();

}  // namespace channel
