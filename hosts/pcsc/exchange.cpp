// The APDU rules of a reader without a secure processor: the kernel sends whole commands and
// expects whole responses, the card speaks in the transmission protocol's terms.
#include "exchange.h"

#include <cstring>

namespace hosts::pcsc {
namespace {
constexpr std::uint8_t kInsGetResponse = 0xC0;
constexpr std::uint8_t kSwMoreData = 0x61;
constexpr std::uint8_t kSwWrongLe = 0x6C;
constexpr std::size_t kHeader = 4;
constexpr std::size_t kSwLen = 2;

struct Shape {
    bool hasLe = false;    // the command ends with a Le byte
    bool hasData = false;  // it carries Lc and data
};

// Short-length shapes only; anything else (extended lengths, a Lc that does not add up) is sent
// as it is and answered as it comes.
Shape shapeOf(const std::uint8_t* cmd, std::size_t len) {
    Shape s;
    if (len == kHeader + 1) {
        s.hasLe = true;
    } else if (len > kHeader + 1) {
        const std::size_t lc = cmd[kHeader];
        s.hasData = lc != 0 && (len == kHeader + 1 + lc || len == kHeader + 2 + lc);
        s.hasLe = s.hasData && len == kHeader + 2 + lc;
    }
    return s;
}

bool isWarning(std::uint8_t sw1) { return sw1 == 0x62 || sw1 == 0x63; }

// One command with the 6C XX rule: a card that names the right Le gets the command once more
// with it. Only commands that carry a Le can be corrected so.
Result sendOnce(const Transmit& transmit, Bytes command, bool hasLe, Bytes& response) {
    Result r = transmit(command, response);
    if (r != Result::kOk) return r;
    if (response.size() < kSwLen) return Result::kBadCommand;
    if (hasLe && response.size() == kSwLen && response[0] == kSwWrongLe) {
        command.back() = response[1];
        r = transmit(command, response);
        if (r != Result::kOk) return r;
        if (response.size() < kSwLen) return Result::kBadCommand;
    }
    return Result::kOk;
}

class Joined {
public:
    Joined(std::uint8_t* out, std::size_t capacity) : out_(out), capacity_(capacity) {}
    // Appends a response's data (without its status word); false when it would not fit.
    bool add(const Bytes& response) {
        const std::size_t n = response.size() - kSwLen;
        if (n > capacity_ || capacity_ - n < len_ + kSwLen) return false;
        if (n > 0) std::memcpy(out_ + len_, response.data(), n);
        len_ += n;
        return true;
    }
    void close(std::uint8_t sw1, std::uint8_t sw2, std::size_t* rspLen) {
        out_[len_] = sw1;
        out_[len_ + 1] = sw2;
        *rspLen = len_ + kSwLen;
    }

private:
    std::uint8_t* out_;
    std::size_t capacity_;
    std::size_t len_ = 0;
};

// GET RESPONSE after GET RESPONSE while the card says more is waiting (61 XX, XX = 00 for 256).
Result drain(const Transmit& transmit, Bytes& response, Joined& joined) {
    for (int i = 0; response.size() >= kSwLen && response[response.size() - 2] == kSwMoreData; ++i) {
        if (i == kGetResponseMax) return Result::kChainTooLong;
        const Bytes get = {0x00, kInsGetResponse, 0x00, 0x00, response.back()};
        if (const Result r = sendOnce(transmit, get, true, response); r != Result::kOk) return r;
        if (!joined.add(response)) return Result::kTooLong;
    }
    return Result::kOk;
}
}  // namespace

const char* describe(Result r) {
    switch (r) {
        case Result::kOk:
            return "done";
        case Result::kNoService:
            return "no PC/SC service (is pcscd running?)";
        case Result::kNoReader:
            return "no such card reader";
        case Result::kNoCard:
            return "no card in the reader";
        case Result::kCardMute:
            return "the card does not answer its reset";
        case Result::kInUse:
            return "another application holds the card";
        case Result::kCardRemoved:
            return "the card was removed from the reader";
        case Result::kReaderGone:
            return "the card reader went away";
        case Result::kCardReset:
            return "another application reset the card";
        case Result::kTimeout:
            return "the card reader did not answer in time";
        case Result::kTooLong:
            return "the card's response does not fit the buffer";
        case Result::kBadCommand:
            return "a command shorter than its header, or an answer without a status word";
        case Result::kChainTooLong:
            return "the card kept answering 61 XX";
        case Result::kNotConnected:
            return "no card connected";
        case Result::kFailed:
            break;
    }
    return "the PC/SC service failed";
}

Result exchange(const Transmit& transmit, Protocol protocol, const std::uint8_t* cmd, std::size_t cmdLen,
                std::uint8_t* rsp, std::size_t capacity, std::size_t* rspLen) {
    if (rspLen != nullptr) *rspLen = 0;
    if (cmd == nullptr || cmdLen < kHeader || rsp == nullptr || rspLen == nullptr) return Result::kBadCommand;
    if (capacity < kSwLen) return Result::kTooLong;
    const Shape shape = shapeOf(cmd, cmdLen);
    // T=0 carries a command's data or its expected length, never both: a case-4 command goes
    // without its Le and its answer comes with GET RESPONSE.
    const bool case4OnT0 = protocol == Protocol::kT0 && shape.hasData && shape.hasLe;
    Bytes command(cmd, cmd + cmdLen - (case4OnT0 ? 1 : 0));
    Bytes response;
    if (const Result r = sendOnce(transmit, command, shape.hasLe && !case4OnT0, response); r != Result::kOk) return r;
    Joined joined(rsp, capacity);
    if (case4OnT0 && response.size() == kSwLen && isWarning(response[0])) {
        // A warning to a case-4 command on T=0 still has data behind it; the warning is what
        // the command answered, so it is the status word delivered with that data.
        const std::uint8_t sw1 = response[0], sw2 = response[1];
        const Bytes get = {0x00, kInsGetResponse, 0x00, 0x00, 0x00};
        if (const Result r = sendOnce(transmit, get, true, response); r != Result::kOk) return r;
        if (response[response.size() - 2] != 0x90 && response[response.size() - 2] != kSwMoreData) {
            joined.close(sw1, sw2, rspLen);
            return Result::kOk;
        }
        if (!joined.add(response)) return Result::kTooLong;
        if (const Result r = drain(transmit, response, joined); r != Result::kOk) return r;
        joined.close(sw1, sw2, rspLen);
        return Result::kOk;
    }
    if (!joined.add(response)) return Result::kTooLong;
    if (const Result r = drain(transmit, response, joined); r != Result::kOk) return r;
    joined.close(response[response.size() - 2], response.back(), rspLen);
    return Result::kOk;
}

}  // namespace hosts::pcsc
