// The virtual magnetic stripe head (class 0x02): swipes injected by tests or the tool (test command
// 7E 11, or swipe()), read answers with each track enciphered under the transport key.
// A track is reported as the head reads it after its start sentinel: data, then '?'.
#include "spsim/magstripe.h"

#include "spsim/pinpad.h"
#include "spsim/reader.h"
#include "spsim/system.h"

namespace spsim {
namespace {

constexpr std::uint8_t kMag = 0x02;
constexpr std::uint8_t kOk = 0x00;
constexpr std::uint8_t kTrackRead = 0x00, kTrackAbsent = 0x01;

void fail(Bytes& body, std::uint8_t status) { body = {status}; }

// L, then the text padded with zero bytes to whole blocks and enciphered (L counts the padded bytes).
void putTrack(Sim& sim, const std::string& text, Bytes& body) {
    Bytes plain(text.begin(), text.end());
    plain.resize((plain.size() + 7) / 8 * 8, 0);
    Bytes key(sim.state<SystemState>().transportKey, sim.state<SystemState>().transportKey + 16), enc;
    tdesEcb(key, plain, enc, true);
    body.push_back(static_cast<std::uint8_t>(enc.size()));
    append(body, enc);
}

void install(Sim& sim) {
    sim.on(kMag, 0x01, [](Sim& s, const Command&, Bytes& body) {
        s.state<MagHead>().open = true;
        body = {kOk};
    });
    sim.on(kMag, 0x02, [](Sim& s, const Command&, Bytes& body) {
        s.state<MagHead>().open = false;
        body = {kOk};
    });
    sim.on(kMag, 0x03, [](Sim& s, const Command&, Bytes& body) {
        auto& h = s.state<MagHead>();
        body = {!h.open ? kMagNotOpen : h.swiped ? kOk : kMagNoSwipe};
    });
    sim.on(kMag, 0x04, [](Sim& s, const Command&, Bytes& body) {
        auto& h = s.state<MagHead>();
        if (!h.open) return fail(body, kMagNotOpen);
        if (!h.swiped) return fail(body, kMagNoSwipe);
        body = {h.forcedStatus};
        for (const std::string& t : h.tracks) body.push_back(t.empty() ? kTrackAbsent : kTrackRead);
        for (const std::string& t : h.tracks) putTrack(s, t, body);
        ++h.reads;
    });
    sim.on(kMag, 0x05, [](Sim& s, const Command&, Bytes& body) {
        s.state<MagHead>().swiped = false;
        body = {kOk};
    });
    sim.on(kTestClass, kTestSwipe, [](Sim& s, const Command& c, Bytes& body) {
        std::string t[3];
        std::size_t i = 0;
        for (std::uint8_t ch : c.data) {
            if (ch == 0) {
                if (++i == 3) break;
                continue;
            }
            t[i].push_back(static_cast<char>(ch));
        }
        swipe(s, t[0], t[1], t[2]);
        body = {kOk};
    });
}

const bool registered = registerFamily("magstripe", install);

std::string withEnd(const std::string& t) { return t.empty() || t.back() == '?' ? t : t + "?"; }

}  // namespace

void swipe(Sim& sim, const std::string& track1, const std::string& track2, const std::string& track3) {
    std::lock_guard<std::recursive_mutex> g(sim.mutex());
    auto& h = sim.state<MagHead>();
    h.tracks[0] = withEnd(track1);
    h.tracks[1] = withEnd(track2);
    h.tracks[2] = withEnd(track3);
    h.swiped = true;
}

}  // namespace spsim
