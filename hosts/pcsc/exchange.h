// What a terminal does around each APDU when no secure processor runs the card protocol for it:
// case-4 commands on T=0, 61 XX answered with GET RESPONSE, 6C XX answered by sending again with
// that Le. Independent of PC/SC, so the rules are tested on a scripted card as well.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace hosts::pcsc {

using Bytes = std::vector<std::uint8_t>;

enum class Protocol { kT0, kT1 };

// The channel's outcomes; kOk is the only success.
enum class Result {
    kOk,
    kNoService,     // no PC/SC daemon answers
    kNoReader,      // no reader of that name or index
    kNoCard,        // the reader holds no card
    kCardMute,      // a card that does not answer its reset
    kInUse,         // another application holds the card exclusively
    kCardRemoved,   // the card left the reader after it was connected
    kReaderGone,    // the reader went away after the card was connected
    kCardReset,     // another application reset the card
    kTimeout,       // the reader gave no answer within the stated time
    kTooLong,       // the response does not fit the caller's buffer
    kBadCommand,    // an APDU shorter than its header, or one the card answered with no status word
    kChainTooLong,  // the card kept answering 61 XX past any response a command can have
    kNotConnected,  // no card connected on this channel
    kFailed,        // any other failure of the PC/SC service
};

// One line for a user: "the card was removed from the reader".
const char* describe(Result r);

// One raw exchange on the reader: a command out, the card's bytes back (data, then SW1 SW2).
using Transmit = std::function<Result(const Bytes& command, Bytes& response)>;

// How many GET RESPONSE commands one command may take: each brings at least one byte, so a card
// that answers 61 XX with nothing for ever is stopped well before the largest response fits.
inline constexpr int kGetResponseMax = 64;

// Sends one command APDU and delivers the complete response (data, then SW1 SW2) into
// rsp[0..capacity); *rspLen becomes its length. kTooLong when the joined answers do not fit,
// with nothing past capacity written.
Result exchange(const Transmit& transmit, Protocol protocol, const std::uint8_t* cmd, std::size_t cmdLen,
                std::uint8_t* rsp, std::size_t capacity, std::size_t* rspLen);

}  // namespace hosts::pcsc
