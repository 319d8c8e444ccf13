// The virtual secure processor: SP-side frame codec, a command dispatcher that families
// extend (one file per family under sim/families/), the last-response memory and faults.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <vector>

namespace spsim {

using Bytes = std::vector<std::uint8_t>;

struct Command {
    std::uint8_t cls = 0;
    std::uint8_t num = 0;
    Bytes data;
};

class Sim;
// Fills body (status byte first). Leaving body empty sends a frame with LEN 0.
using Handler = std::function<void(Sim& sim, const Command& cmd, Bytes& body)>;

// Faults, each applied to the next n answers (0C 00 answers included).
struct Faults {
    int nak = 0;       // 0xA5 instead of the frame
    int badLrc = 0;    // LRC byte flipped
    int truncate = 0;  // only the first truncateTo bytes of the frame
    std::size_t truncateTo = 3;
    int drop = 0;  // no answer at all
    int late = 0;  // answer after lateMs
    int lateMs = 0;
    int lenZero = 0;  // LEN 0 and no body (the SPI bulk NAK)
};

// What an endpoint puts on its wire for one request.
struct Outgoing {
    bool answer = false;
    int delayMs = 0;
    Bytes frame;  // STX LEN body LRC, faults applied
    // Line faults, for the endpoints that carry a byte stream: noise sent before the frame, and the
    // frame sent as its first splitAt bytes, a pause of splitPauseMs, then the rest.
    Bytes noise;
    std::size_t splitAt = 0;
    int splitPauseMs = 0;
};

class FaultRate;

class Sim {
public:
    Sim();

    // Families register their handlers here (also used by tests for one-off commands).
    void on(std::uint8_t cls, std::uint8_t num, Handler h);
    // A code that two families share: a request the claim accepts (by its body layout, or a mode
    // the SP is in) goes to h, any other to the code's plain handler. Claims are asked in the order
    // they were made, before the plain handler, whatever order the families were installed in.
    using Claim = std::function<bool(Sim& sim, const Command& cmd)>;
    void claim(std::uint8_t cls, std::uint8_t num, Claim accepts, Handler h);

    // One request frame (STX LEN cmd data LRC) in, one answer out.
    Outgoing respond(const Bytes& requestFrame);
    // The body for a command, bypassing framing and faults.
    Bytes dispatch(const Command& cmd);

    // A family that takes the whole SP over (the boot loader) decides which requests are
    // answered at all; a request it refuses gets no answer, as on a wire nobody listens to.
    using Listener = std::function<bool(Sim& sim, const Command& cmd)>;
    void setListener(Listener l);
    // Bit rate of the UART that delivered the request being answered; 0 for other endpoints.
    std::uint32_t lineRate() const { return lineRate_; }
    void setLineRate(std::uint32_t rate) { lineRate_ = rate; }

    Faults& faults() { return faults_; }
    // Faults drawn at a rate over every answer (off until a --faults setting is parsed).
    FaultRate& faultRate() { return *faultRate_; }
    // A reset SP loses what it keeps in working memory: the last response here, and whatever the
    // families hand to onReset (an open secure channel, the host's proof of the transport key).
    // It answers nothing until it has booted, bootMs later.
    void reset(int bootMs);
    void onReset(std::function<void(Sim& sim)> forget);
    bool booting() const;
    std::recursive_mutex& mutex() { return mutex_; }
    // Every request frame received, in order.
    std::vector<Bytes> requests() const;
    std::size_t requestCount() const;
    void clearRequests();
    Bytes lastBody() const;

    // Per-family state, created on first use.
    template <class T>
    T& state() {
        std::lock_guard<std::recursive_mutex> g(mutex_);
        auto& slot = states_[std::type_index(typeid(T))];
        if (!slot) slot = std::make_shared<T>();
        return *static_cast<T*>(slot.get());
    }

private:
    mutable std::recursive_mutex mutex_;
    std::map<std::uint16_t, Handler> handlers_;
    std::map<std::uint16_t, std::vector<std::pair<Claim, Handler>>> claims_;
    Faults faults_;
    std::shared_ptr<FaultRate> faultRate_;
    std::vector<std::function<void(Sim&)>> onReset_;
    std::int64_t bootUntilMs_ = 0;
    Listener listener_;
    std::uint32_t lineRate_ = 0;
    Bytes last_;
    std::vector<Bytes> requests_;
    std::map<std::type_index, std::shared_ptr<void>> states_;
};

// ---- codec ---------------------------------------------------------------------------
std::uint8_t lrc(const std::uint8_t* p, std::size_t n);
// Response frame: STX, LEN = body size (big-endian), body, LRC over LEN and body.
Bytes responseFrame(const Bytes& body);
// Request frame as the host builds it (for tests and the tunnel's far side).
Bytes requestFrame(std::uint8_t cls, std::uint8_t num, const Bytes& data);
bool parseRequest(const Bytes& frame, Command* out);

// Byte stream to request frames: skips bytes before STX, drops frames whose LRC is wrong.
class RequestParser {
public:
    // Feeds bytes; complete frames are appended to out.
    void feed(const std::uint8_t* p, std::size_t n, std::vector<Bytes>& out);
    std::size_t badFrames() const { return bad_; }

private:
    Bytes cur_;
    std::size_t bad_ = 0;
};

// ---- family registry ----------------------------------------------------------------
using FamilyInstall = void (*)(Sim& sim);
// Called from a static initialiser in each sim/families/*.cpp; every Sim installs them all.
bool registerFamily(const char* name, FamilyInstall install);

// Command set for tests (class 0x7E): 01 echo, 02 status = data[0] then the rest,
// 03 fill: be16 n -> status 0 and n bytes i & 0xFF, 04 raw: the data is the whole body,
// 20 place card: slot (0..3, or kTestField) then the card kind (empty: take it out); a refusal
// answers status 09 and a text; 30 faults at a rate: 00 holds them back, 01 lets them go on. 10..12 are the PIN pad's
// (spsim/pinpad.h). A family adding a test command takes a free number and lists it here.
inline constexpr std::uint8_t kTestClass = 0x7E;
inline constexpr std::uint8_t kTestEcho = 0x01;
inline constexpr std::uint8_t kTestStatus = 0x02;
inline constexpr std::uint8_t kTestFill = 0x03;
inline constexpr std::uint8_t kTestRaw = 0x04;
inline constexpr std::uint8_t kTestPlaceCard = 0x20;
inline constexpr std::uint8_t kTestFaults = 0x30;
inline constexpr std::uint8_t kTestField = 0xFF;
inline constexpr std::uint8_t kUnknownStatus = 0xFE;

}  // namespace spsim
