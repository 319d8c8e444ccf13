// Building a command APDU, sending it through callback slot 5 and splitting the answer: the one
// path every card command takes, with the masked "IC Send" / "IC Resp" log lines.
#pragma once
#include <cstddef>

#include "nalvo/emv_cmd.h"
#include "tarvix/types.h"

namespace cmd {
inline constexpr std::size_t kApduMax = 5 + 255 + 1;

// What a log dump of the command must hide.
enum class Secret : u8 { None, Data };

class Apdu {
public:
    Apdu(u8 cla, u8 ins, u8 p1, u8 p2);
    // False (and the APDU unusable) for data above 255 bytes or a second data field.
    bool data(const u8* p, std::size_t n);
    void le() {
        if (le_) return;
        le_ = true;
        buf_[n_] = 0x00;
    }
    Apdu& secret() {
        secret_ = Secret::Data;
        return *this;
    }
    bool ok() const { return ok_; }
    // The wire bytes; len() counts them.
    const u8* bytes() const { return buf_; }
    std::size_t len() const { return n_ + (le_ ? 1 : 0); }
    Secret secrecy() const { return secret_; }
    u8 ins() const { return buf_[1]; }

private:
    u8 buf_[kApduMax];
    std::size_t n_ = 4;
    bool le_ = false;
    bool ok_ = true;
    bool hasData_ = false;
    Secret secret_ = Secret::None;
};

// The answer of one exchange. body points into the kernel's response buffer and is valid until the
// next exchange.
struct Answer {
    const u8* body = nullptr;
    std::size_t bodyLen = 0;
    u8 sw1 = 0, sw2 = 0;
    u16 sw() const { return static_cast<u16>((sw1 << 8) | sw2); }
};

// Sends through slot 5. False for a slot failure, an answer without a status word or one whose body
// exceeds EMV_CMD_BODY_MAX (each logged); the dictionary is not touched.
bool transceive(const Apdu& apdu, Answer* out);
// Sends bytes already framed (issuer scripts), masked as their instruction needs.
bool transceiveRaw(const u8* apdu, std::size_t len, Answer* out);

// Copies the answer into a command's optional outputs.
void deliver(const Answer& a, u32* bodyLen, u8* body, u8* sw);
// Skips leading 00 / FF bytes; returns the offset of the first other byte (len when none).
std::size_t skipPadding(const u8* p, std::size_t len);

// Host channel for slot 5 (ucUseCallBackApdu): set by the host bridge; null sends to the device library.
using HostExchange = s32 (*)(bool contactless, const u8* cmd, u32 cmdLen, u8* rsp, u32* rspLen);
void setHostExchange(HostExchange fn);
}  // namespace cmd

namespace emv {
// Set by the transaction start: the transaction runs on the contactless reader whatever kernel type
// the entry point chose, so a contactless transaction never reaches the contact reader.
extern bool gContactlessTxn;
}  // namespace emv
