// Dispatcher, last-response memory, fault application and the SP-side frame codec.
#include "spsim/sim.h"

#include <time.h>

#include "spsim/fault_rate.h"

namespace spsim {
namespace {
// Turns request bytes into handler calls and handler bodies into response frames, spoiling an
// answer when a fault is due. An endpoint feeds raw bytes to the parser and passes each whole
// frame to respond, which checks it, asks the listener, honours the boot time, runs dispatch and
// frames the body. Families enter a process-wide registry first; constructing a Sim then lets each
// of them add its handlers. One recursive mutex guards handlers, last answer, request log and boot
// deadline, so a handler may call back into the Sim on its own thread.
constexpr std::uint8_t kStx = 0x02;
constexpr std::uint8_t kNak = 0xA5;
constexpr std::uint8_t kLinkClass = 0x0C;
constexpr std::uint8_t kLastResponse = 0x00;

struct Registry {
    std::vector<std::pair<const char*, FamilyInstall>> families;
};
// Built on first use, because families register from static initialisers in other source files,
// whose order is not fixed.
Registry& registry() {
    static Registry r;
    return r;
}

std::int64_t monotonicMs() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool anyPending(const Faults& f) {
    return f.nak > 0 || f.badLrc > 0 || f.truncate > 0 || f.drop > 0 || f.late > 0 || f.lenZero > 0;
}

// Uses up one planned fault, so call it only where that fault is due: a counter of 2 gives true,
// true, then false.
bool take(int& counter) {
    if (counter <= 0) return false;
    --counter;
    return true;
}
}  // namespace

// The result lets a namespace-scope constant run the registration. The name pointer is kept as it
// is, so it must outlive the registry, as a literal does.
bool registerFamily(const char* name, FamilyInstall install) {
    registry().families.emplace_back(name, install);
    return true;
}

// Running it over data together with that data's own LRC gives 0, which is how both request checks
// use it.
std::uint8_t lrc(const std::uint8_t* p, std::size_t n) {
    std::uint8_t x = 0;
    for (std::size_t i = 0; i < n; ++i) x ^= p[i];
    return x;
}

// Header, then payload, then the LRC over everything after STX.
Bytes frame(const std::uint8_t* head, std::size_t headSize, const Bytes& payload) {
    Bytes f(headSize + payload.size() + 1);
    std::copy(head, head + headSize, f.begin());
    std::copy(payload.begin(), payload.end(), f.begin() + static_cast<std::ptrdiff_t>(headSize));
    // Size minus 2 leaves out STX and the LRC's own place: body 00 gives 02 00 01 00 with LRC 01.
    f.back() = lrc(f.data() + 1, f.size() - 2);
    return f;
}

Bytes responseFrame(const Bytes& body) {
    const std::uint8_t head[3] = {kStx, static_cast<std::uint8_t>(body.size() >> 8),
                                  static_cast<std::uint8_t>(body.size())};
    return frame(head, sizeof head, body);
}

Bytes requestFrame(std::uint8_t cls, std::uint8_t num, const Bytes& data) {
    // The length counts class and number too: 3 data bytes give length 5 and a frame of 9 bytes.
    std::size_t len = data.size() + 2;
    const std::uint8_t head[5] = {kStx, static_cast<std::uint8_t>(len >> 8), static_cast<std::uint8_t>(len), cls, num};
    return frame(head, sizeof head, data);
}

bool parseRequest(const Bytes& frame, Command* out) {
    // Six bytes are the least request: STX, two length bytes, class, number and LRC. The output is
    // written only after every check has passed.
    if (frame.size() < 6 || frame[0] != kStx) return false;
    std::size_t len = (static_cast<std::size_t>(frame[1]) << 8) | frame[2];
    if (len < 2 || frame.size() != len + 4) return false;
    if (lrc(frame.data() + 1, frame.size() - 1) != 0) return false;
    out->cls = frame[3];
    out->num = frame[4];
    out->data.assign(frame.begin() + 5, frame.end() - 1);
    return true;
}

void RequestParser::feed(const std::uint8_t* p, std::size_t n, std::vector<Bytes>& out) {
    for (std::size_t i = 0; i < n; ++i) {
        // Bytes between frames are skipped until an STX; inside a frame an STX value is ordinary
        // data. A partial frame stays in cur_ for the next call.
        if (cur_.empty() && p[i] != kStx) continue;
        cur_.push_back(p[i]);
        if (cur_.size() < 3) continue;
        std::size_t len = (static_cast<std::size_t>(cur_[1]) << 8) | cur_[2];
        if (len < 2) {  // not a request: look for the next STX
            cur_.clear();
            ++bad_;
            continue;
        }
        if (cur_.size() == len + 4) {
            if (lrc(cur_.data() + 1, cur_.size() - 1) == 0) {
                out.push_back(cur_);
            } else {
                ++bad_;
            }
            // A frame with a wrong LRC is dropped whole; its bytes are not searched for another
            // STX.
            cur_.clear();
        }
    }
}

Sim::Sim() : faultRate_(std::make_shared<FaultRate>()) {
    for (auto& f : registry().families) f.second(*this);
}

void Sim::on(std::uint8_t cls, std::uint8_t num, Handler h) {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    // Class and number form one key, 0x28 and 0x05 giving 0x2805; a second handler for the same
    // key replaces the first.
    handlers_[static_cast<std::uint16_t>((cls << 8) | num)] = std::move(h);
}

void Sim::claim(std::uint8_t cls, std::uint8_t num, Claim accepts, Handler h) {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    claims_[static_cast<std::uint16_t>((cls << 8) | num)].emplace_back(std::move(accepts), std::move(h));
}

Bytes Sim::dispatch(const Command& cmd) {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    // Returns before last_ is stored, so the host can ask repeatedly and get the same body.
    if (cmd.cls == kLinkClass && cmd.num == kLastResponse) return last_;
    Bytes body;
    std::uint16_t code = static_cast<std::uint16_t>((cmd.cls << 8) | cmd.num);
    const Handler* claimed = nullptr;
    auto shared = claims_.find(code);
    if (shared != claims_.end()) {
        for (auto& c : shared->second) {
            // Claims are tried in the order they were added; the first to accept wins, even over a
            // plain handler.
            if (c.first(*this, cmd)) {
                claimed = &c.second;
                break;
            }
        }
    }
    auto it = handlers_.find(code);
    if (claimed != nullptr) {
        (*claimed)(*this, cmd, body);
    } else if (it != handlers_.end()) {
        it->second(*this, cmd, body);
    } else {
        body = {kUnknownStatus};
    }
    // Stored after the handler ran, so a handler that reads lastBody still sees the previous
    // answer.
    last_ = body;
    return body;
}

Outgoing Sim::respond(const Bytes& request) {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    // Logged before parsing, so malformed, vetoed and boot-time requests count as well.
    requests_.push_back(request);
    Outgoing out;
    Command cmd;
    if (!parseRequest(request, &cmd)) return out;
    if (listener_ && !listener_(*this, cmd)) return out;
    if (booting()) return out;
    // A fault a test asked for comes first; the drawn ones spoil only what it leaves alone.
    const FaultKind drawn = anyPending(faults_) ? FaultKind::Count : faultRate_->draw(cmd);
    if (drawn == FaultKind::Reset) {
        // Half the resets come before the command ran, half after it ran and before it answered.
        if ((requests_.size() & 1) != 0) dispatch(cmd);
        // Clears last_ too, so even a command that ran just before the reset leaves no answer to
        // ask for afterwards.
        reset(faultRate_->bootMs());
        return out;
    }
    // The command runs before its answer is dropped or spoiled, so last_ holds the intact body for
    // a host that asks again.
    Bytes body = dispatch(cmd);
    if (drawn != FaultKind::Count) {
        out.frame = responseFrame(body);
        faultRate_->apply(drawn, out);
        return out;
    }
    if (take(faults_.drop)) return out;
    out.answer = true;
    if (take(faults_.late)) out.delayMs = faults_.lateMs;
    // A delay taken above still applies to the NAK, while the counters below stay unspent for a
    // later answer.
    if (take(faults_.nak)) {
        out.frame = {kNak};
        return out;
    }
    out.frame = take(faults_.lenZero) ? responseFrame(Bytes{}) : responseFrame(body);
    if (take(faults_.badLrc)) out.frame.back() ^= 0xFF;
    // The counter is spent even when the frame is already no longer than truncateTo.
    if (take(faults_.truncate) && faults_.truncateTo < out.frame.size()) out.frame.resize(faults_.truncateTo);
    return out;
}

// Handlers, listener and request log survive. The deadline is set last, so time spent in the
// callbacks does not shorten the boot.
void Sim::reset(int bootMs) {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    last_.clear();
    for (auto& forget : onReset_) forget(*this);
    bootUntilMs_ = monotonicMs() + bootMs;
}

void Sim::onReset(std::function<void(Sim& sim)> forget) {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    onReset_.push_back(std::move(forget));
}

bool Sim::booting() const {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    // Zero means no reset has happened yet.
    return bootUntilMs_ != 0 && monotonicMs() < bootUntilMs_;
}

void Sim::setListener(Listener l) {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    listener_ = std::move(l);
}

std::vector<Bytes> Sim::requests() const {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    return requests_;
}
std::size_t Sim::requestCount() const {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    return requests_.size();
}
void Sim::clearRequests() {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    requests_.clear();
}
Bytes Sim::lastBody() const {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    return last_;
}

}  // namespace spsim
