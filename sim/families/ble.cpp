// The virtual BLE pay module (class 0x28): switched on and off, a pay request that captures the
// card information (name, MAC address, the card's number and expiry), opaque data and control.
#include "spsim/mpos.h"
#include "spsim/reader.h"

namespace spsim {
namespace {

constexpr std::uint8_t kBle = 0x28;
constexpr std::uint8_t kOk = 0x00;
constexpr std::uint8_t kClosed = 0x01, kNoRequest = 0x02, kBadRequest = 0x03;

using Fill = void (*)(BleState& b, const Command& c, Bytes& body);

void on(Sim& sim, std::uint8_t num, Fill fill) {
    sim.on(kBle, num, [fill](Sim& s, const Command& c, Bytes& body) {
        auto& b = s.state<BleState>();
        body = {kOk};
        fill(b, c, body);
        if (!b.forcedStatus.empty() && !body.empty()) {
            body[0] = b.forcedStatus.front();
            b.forcedStatus.pop_front();
        }
    });
}

// Two-byte length and the data, or false.
bool counted(const Command& c, Bytes& data) {
    Reader r(c.data);
    data = r.bytes(r.be16());
    return r.done();
}

void install(Sim& sim) {
    on(sim, 0x01, [](BleState& b, const Command&, Bytes&) { b.open = true; });
    on(sim, 0x02, [](BleState& b, const Command&, Bytes&) {
        b.open = false;
        b.requested = false;
    });
    on(sim, 0x03, [](BleState& b, const Command&, Bytes&) {
        ++b.cancels;
        b.requested = false;
    });
    on(sim, 0x04, [](BleState& b, const Command&, Bytes&) {
        ++b.resets;
        b.requested = false;
        b.cardInfo.clear();
    });
    // The card information: name length and name, the 6-byte MAC address, then "PAN=...;EXP=YYMM".
    on(sim, 0x05, [](BleState& b, const Command&, Bytes& body) {
        if (!b.open) return void(body = {kClosed});
        b.requested = true;
        b.cardInfo = {static_cast<std::uint8_t>(b.name.size())};
        b.cardInfo.insert(b.cardInfo.end(), b.name.begin(), b.name.end());
        append(b.cardInfo, b.mac);
        const std::string card = "PAN=" + b.cardNo + ";EXP=" + b.expiry;
        b.cardInfo.insert(b.cardInfo.end(), card.begin(), card.end());
    });
    on(sim, 0x06, [](BleState& b, const Command&, Bytes& body) {
        if (!b.requested) return void(body = {kNoRequest});
        append(body, b.cardInfo);
    });
    on(sim, 0x08, [](BleState& b, const Command& c, Bytes& body) {
        Bytes data;
        if (!counted(c, data)) return void(body = {kBadRequest});
        b.transmitted.push_back(data);
    });
    on(sim, 0x09, [](BleState& b, const Command&, Bytes&) { b.dfu = true; });
    // Control: the module answers with what it was sent, as an echo.
    on(sim, 0x0A, [](BleState&, const Command& c, Bytes& body) {
        Bytes data;
        if (!counted(c, data)) return void(body = {kBadRequest});
        append(body, data);
    });
}

const bool registered = registerFamily("ble", install);

}  // namespace
}  // namespace spsim
