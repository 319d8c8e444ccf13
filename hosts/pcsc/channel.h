// A card in a PC/SC reader as a native host's card channel: the readers with their state, one
// card connected with T=0 or T=1, whole APDUs exchanged (exchange.h), and the kernel's APDU slot
// filled from it. Every call that reaches the reader returns within its stated time.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "exchange.h"

namespace hosts::pcsc {

struct ReaderState {
    std::string name;
    bool present = false;  // a card is in the reader
    bool mute = false;     // the card did not answer its reset
    bool inUse = false;    // an application holds a connection to it
    Bytes atr;             // empty without a card
};

// The readers the PC/SC service knows, in its order. kOk with an empty list when there are none.
Result listReaders(std::vector<ReaderState>& readers);

// A reader named exactly so, or the one at that index ("0", "1", ...) of listReaders; kNoReader
// when there is none (a name is tried before an index).
Result findReader(const std::string& nameOrIndex, std::string& name);

struct Deadlines {
    unsigned connectMs = 5000;    // power-up and protocol choice
    unsigned transmitMs = 15000;  // one raw exchange: a GENERATE AC with an RSA signature takes seconds
};

class Channel {
public:
    explicit Channel(Deadlines deadlines = {});
    ~Channel();  // powers the card down
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // Connects to the card in the named reader, T=0 or T=1 as the card offers.
    Result connect(const std::string& reader);
    // One whole APDU (see exchange()); capacity is rsp's size, *rspLen the response's length.
    Result transmit(const std::uint8_t* cmd, std::size_t cmdLen, std::uint8_t* rsp, std::size_t capacity,
                    std::size_t* rspLen);
    void disconnect();

    bool connected() const;
    Protocol protocol() const { return protocol_; }
    const Bytes& atr() const { return atr_; }
    const std::string& reader() const { return reader_; }
    // What the last failed call met (kOk when none failed since connect).
    Result lastFailure() const { return lastFailure_; }

    struct State;  // the PC/SC handles, shared with a call still waiting past its deadline

private:
    Result raw(const Bytes& command, Bytes& response);
    Result whyNoAnswer(long rv);
    Result fail(Result r);

    Deadlines deadlines_;
    std::shared_ptr<State> state_;
    Protocol protocol_ = Protocol::kT0;
    Bytes atr_;
    std::string reader_;
    Result lastFailure_ = Result::kOk;
};

// The kernel's EmvCbExchangeApdu slot on a channel: *respLen in is the buffer's size (the kernel
// hands its 3,088-byte buffer), out the response's length. 0, or -1 with the reason kept in the
// channel's lastFailure(). The channel must outlive the transaction.
void bindKernelSlot(Channel* channel);
std::int32_t kernelExchange(const std::uint8_t* cmd, std::uint32_t cmdLen, std::uint8_t* resp, std::uint32_t* respLen);

}  // namespace hosts::pcsc
