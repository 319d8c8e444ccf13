// tarvix-vcard: one of the simulator's virtual cards in a PC/SC reader of the vpcd driver. The
// driver listens; the card connects to it and answers its messages (a 2-byte big-endian length,
// then the payload: one byte is a control code, more is a command APDU). It can talk as a T=0
// card does (data behind 61 XX, case-4 commands only without their Le) and correct a wrong Le
// with 6C XX, so a reader without a secure processor meets what real cards send.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "simcards/card.h"

namespace {
using simcards::Bytes;

constexpr const char* kUsage =
    "usage: tarvix-vcard --vpcd HOST:PORT --card KIND [--t0 [CHUNK]] [--6c] [--atr HEX] [--field]\n"
    "                    [--pull-after N] [--mute-after N] [--trace]\n"
    "  --vpcd HOST:PORT  the vpcd reader to connect to (its reader.conf names the port)\n"
    "  --card KIND       the card (as for tarvix-spsim: emv, emv-pay:PROFILE, emv-tap:PROFILE, thaiid, ...)\n"
    "  --t0 [CHUNK]      answer as a T=0 card: response data only through GET RESPONSE (61 XX), at most\n"
    "                    CHUNK bytes at a time (default 256); a case-4 command with its Le gets 67 00\n"
    "  --6c              a command whose Le is not the length of its answer gets 6C XX first\n"
    "  --atr HEX         answer to reset instead of the card's own\n"
    "  --field           present the card as a contactless reader does (an ATR built from its ATS);\n"
    "                    the default for emv-tap cards\n"
    "  --pull-after N    take the card out while its (N+1)th command is being answered\n"
    "  --mute-after N    answer N commands, then none (the card stays in the reader)\n"
    "  --trace           every message of the reader and every answer on stderr\n"
    "The card's CA key goes to $TARVIX_SYSROOT/emv-capk when that is set (emv-pay, emv-tap, emv-dda).\n"
    "Prints \"inserted\" once the reader took the card; exit 0 when the reader or --pull-after ends it,\n"
    "1 when the reader cannot be reached, 2 for a bad command line.\n";

// Compared only with payloads of exactly one byte; a longer payload is a command even when it
// starts with one of these values. A one-byte code not listed here is handled like power-off.
constexpr std::uint8_t kPowerOff = 0x00, kPowerOn = 0x01, kReset = 0x02, kGetAtr = 0x04;
// The largest length two header bytes can express, so the buffer of this size in main holds
// whatever the header announces.
constexpr std::size_t kMessageMax = 0xFFFF;
constexpr int kConnectTries = 100;  // 100 x 50 ms: the daemon may still be loading its driver
// Written by the signal handler and by main when the ATR cannot be sent; the connect, read and
// message loops test it.
volatile std::sig_atomic_t gStop = 0;

// Filled by parse. For pullAfter and muteAfter -1 means off, because 0 is a real setting: it acts
// on the very first command.
struct Options {
    std::string host;
    int port = -1;
    std::string kind;
    bool t0 = false;
    std::size_t chunk = 256;
    bool wrongLe = false;
    Bytes atr;
    bool field = false;
    long pullAfter = -1;
    long muteAfter = -1;
    bool trace = false;
};

// The data of VERIFY and CHANGE REFERENCE DATA (PIN blocks) is not printed, as in the tool's trace.
void trace(const Options& o, const char* dir, const std::uint8_t* p, std::size_t n) {
    if (!o.trace) return;
    // Five header bytes (CLA INS P1 P2 Lc) come before the data, so 00 20 00 80 08 is still
    // printed and ** stands for the rest. The direction test keeps an answer whose second byte
    // happens to be 20 or 24 from being cut.
    const bool secret = dir[0] == '>' && n > 5 && (p[1] == 0x20 || p[1] == 0x24);
    std::fprintf(stderr, "%s", dir);
    for (std::size_t i = 0; i < (secret ? 5 : n); ++i) std::fprintf(stderr, " %02X", p[i]);
    std::fprintf(stderr, "%s\n", secret ? " **" : "");
}

// recv may deliver fewer bytes than asked, so it loops until n are in. A closed connection or an
// error returns false, and zero bytes succeed at once.
bool readAll(int fd, std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t got = ::recv(fd, p, n, 0);
        // An interrupted read is resumed unless the signal was a stop; then it fails and main's
        // loop ends.
        if (got < 0 && errno == EINTR && gStop == 0) continue;
        if (got <= 0) return false;
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

// Length and payload go out in one call, and a short write counts as failure. MSG_NOSIGNAL turns a
// reader that hung up into a false return instead of a SIGPIPE that would end the process.
bool send(int fd, const Bytes& payload) {
    Bytes m = {static_cast<std::uint8_t>(payload.size() >> 8), static_cast<std::uint8_t>(payload.size())};
    m.insert(m.end(), payload.begin(), payload.end());
    return ::send(fd, m.data(), m.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(m.size());
}

// What a contactless reader reports for an ISO 14443-4 card: 3B 8n 80 01, the ATS's historical
// bytes, and the check byte.
Bytes contactlessAtr(const Bytes& ats) {
    Bytes hist;
    // The ATS's first byte is its length, counting itself, so it must be at least 2 for the format
    // byte to exist and must not exceed what is there. Otherwise the ATR gets no historical bytes.
    if (!ats.empty() && ats[0] >= 2 && ats.size() >= ats[0]) {
        const std::uint8_t t0 = ats[1];
        // Bits 10, 20 and 40 of the format byte each announce one interface byte ahead of the
        // historical bytes. With 78 all three are present and the history starts at index 5; an
        // ATS of length 7 then has two such bytes.
        std::size_t at = 2 + ((t0 & 0x10) ? 1 : 0) + ((t0 & 0x20) ? 1 : 0) + ((t0 & 0x40) ? 1 : 0);
        if (at < ats[0]) hist.assign(ats.begin() + static_cast<long>(at), ats.begin() + ats[0]);
    }
    // The count goes into the low four bits of the 8n byte, which hold at most 15.
    if (hist.size() > 15) hist.resize(15);
    Bytes atr = {0x3B, static_cast<std::uint8_t>(0x80 | hist.size()), 0x80, 0x01};
    atr.insert(atr.end(), hist.begin(), hist.end());
    // The check byte is the XOR of everything after 3B. Without historical bytes that is 80 ^ 80 ^
    // 01 = 01, giving 3B 80 80 01 01.
    std::uint8_t tck = 0;
    for (std::size_t i = 1; i < atr.size(); ++i) tck ^= atr[i];
    atr.push_back(tck);
    return atr;
}

// Whether an answer to reset offers T=1: one of its TDi bytes names it.
bool offersT1(const Bytes& atr) {
    if (atr.size() < 2) return false;
    std::size_t at = 1;
    std::uint8_t y = atr[1] >> 4;
    while (at < atr.size()) {
        // The high four bits of the format byte, and of each TDi, tell which of TAi, TBi, TCi and
        // TDi follow. The first three are stepped over; without a TDi the chain ends. For 3B 80 80
        // 01 01 the first TD is 80 (T=0, another follows) and the second is 01, so T=1 is offered.
        at += ((y & 1) ? 1 : 0) + ((y & 2) ? 1 : 0) + ((y & 4) ? 1 : 0);
        if ((y & 8) == 0) return false;
        if (++at >= atr.size()) return false;
        const std::uint8_t td = atr[at];
        if ((td & 0x0F) == 1) return true;
        y = td >> 4;
    }
    return false;
}

// The card as the transmission protocol shows it.
class Speaker {
public:
    // Card and options are held by reference and must outlive the speaker.
    Speaker(simcards::Card& card, const Options& o, bool t1) : card_(card), o_(o), t1_(t1) {}

    // Drops held answers, so a GET RESPONSE or repeated command after a reset cannot fetch data
    // from before it. correctedCommand_ may stay: it is looked at only while corrected_ is filled.
    void reset() {
        pending_.clear();
        corrected_.clear();
    }

    Bytes answer(const Bytes& apdu) {
        // Hosts differ in the class byte of GET RESPONSE (00, or the class of the command answered).
        if (o_.t0 && apdu.size() == 5 && apdu[1] == 0xC0 && (apdu[0] == 0x00 || !pending_.empty()))
            return getResponse(apdu[4]);
        // Any other command gives up what was left of the previous answer.
        pending_.clear();
        if (!corrected_.empty()) {
            // The command sent again with the Le the card named gets the answer it already made.
            Bytes kept;
            // The swap empties corrected_, so the kept answer serves only the very next command. A
            // match is not sent to the card again, since the card has already carried it out once;
            // a different command goes on below.
            kept.swap(corrected_);
            if (apdu == correctedCommand_) return kept;
        }
        // Five header bytes, Lc data bytes and one Le make 6 + Lc: a SELECT with a 7-byte name and
        // Le is 13 bytes. It is refused before the card sees it, so the card's state does not
        // change.
        if (o_.t0 && !t1_ && apdu.size() > 5 && apdu.size() == 6u + apdu[4])
            return simcards::sw(simcards::kSwWrongLength);
        Bytes r = card_.transmit(apdu);
        // Too short to hold a status word; passing it on here also keeps the subtraction below
        // from wrapping.
        if (r.size() < 2) return r;
        const std::size_t data = r.size() - 2;
        // Only a bare header with Le qualifies. The length must fit the one byte after 6C, so 256
        // data bytes are left alone. Le 00 with 16 bytes of data gets 6C 10, and the same command
        // with Le 10 then gets the data.
        if (o_.wrongLe && apdu.size() == 5 && data > 0 && data < 256 && apdu[4] != data) {
            correctedCommand_ = apdu;
            correctedCommand_[4] = static_cast<std::uint8_t>(data);
            corrected_ = r;
            return {0x6C, static_cast<std::uint8_t>(data)};
        }
        if (o_.t0 && data > 0) {
            pending_ = r;
            return more();
        }
        return r;
    }

private:
    // 61 XX for what is left (XX = 00 for 256 or more), at most a chunk.
    Bytes more() const {
        // The status word at the end is not counted, so pending_ must hold at least those two
        // bytes. With 300 data bytes and the default chunk the first notice is 61 00; once 256 are
        // fetched it is 61 2C.
        const std::size_t left = pending_.size() - 2, next = left < o_.chunk ? left : o_.chunk;
        return {0x61, static_cast<std::uint8_t>(next >= 256 ? 0 : next)};
    }

    Bytes getResponse(std::uint8_t le) {
        if (pending_.empty()) return simcards::sw(simcards::kSwNotSatisfied);
        const std::size_t left = pending_.size() - 2, want = le == 0 ? 256 : le;
        const std::size_t give = want < left ? want : left;
        // Asking for more than is left names the right length and keeps the data for another try.
        // Le 00 is exempt and takes whatever there is, up to 256.
        if (le != 0 && want > left) return {0x6C, static_cast<std::uint8_t>(left)};
        Bytes out(pending_.begin(), pending_.begin() + static_cast<long>(give));
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(give));
        // More than two bytes left means data remains, so the part ends with a new 61 XX.
        // Otherwise only the card's own status word is left and closes the answer.
        if (pending_.size() > 2) {
            const Bytes m = more();
            out.insert(out.end(), m.begin(), m.end());
        } else {
            out.insert(out.end(), pending_.begin(), pending_.end());
            pending_.clear();
        }
        return out;
    }

    simcards::Card& card_;
    const Options& o_;
    const bool t1_;  // T=1 carries a case-4 command whole
    Bytes pending_;  // a T=0 answer still held: its data, then its status word
    // corrected_ is filled only between a 6C XX and the next command.
    Bytes corrected_, correctedCommand_;
};

// False for an unknown option, a value out of range, or an option that lacks its value because it
// comes last.
bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--vpcd" && hasValue) {
            const std::string v = argv[++i];
            const std::size_t colon = v.rfind(':');
            if (colon == std::string::npos || colon == 0) return false;
            o.host = v.substr(0, colon);
            char* end = nullptr;
            const long port = std::strtol(v.c_str() + colon + 1, &end, 10);
            if (*end != '\0' || port <= 0 || port > 65535) return false;
            o.port = static_cast<int>(port);
        } else if (a == "--card" && hasValue) {
            o.kind = argv[++i];
        } else if (a == "--t0") {
            o.t0 = true;
            // The chunk is optional, so the next argument is taken only when it starts with 1 to
            // 9: "--t0 64" sets 64, while "--t0 --6c" leaves 256 and reads --6c as an option.
            if (hasValue && argv[i + 1][0] >= '1' && argv[i + 1][0] <= '9') {
                const long n = std::strtol(argv[++i], nullptr, 10);
                if (n < 1 || n > 256) return false;
                o.chunk = static_cast<std::size_t>(n);
            }
        } else if (a == "--6c") {
            o.wrongLe = true;
        } else if (a == "--atr" && hasValue) {
            o.atr = simcards::hex(argv[++i]);
            if (o.atr.size() < 2 || o.atr.size() > 33) return false;
        } else if (a == "--trace") {
            o.trace = true;
        } else if (a == "--field") {
            o.field = true;
        } else if ((a == "--pull-after" || a == "--mute-after") && hasValue) {
            char* end = nullptr;
            long& n = a == "--pull-after" ? o.pullAfter : o.muteAfter;
            n = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || n < 0) return false;
        } else {
            return false;
        }
    }
    return o.port > 0 && !o.kind.empty();
}

int connectTo(const Options& o) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(o.port));
    // Only a dotted IPv4 address or the word localhost works; other names are not looked up.
    if (::inet_pton(AF_INET, o.host == "localhost" ? "127.0.0.1" : o.host.c_str(), &addr.sin_addr) != 1) return -1;
    for (int i = 0; i < kConnectTries && gStop == 0; ++i) {
        // Each try needs a fresh socket, because one whose connect failed cannot be relied on for
        // another.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
            // Messages are short and each waits for its answer, so they should not be held back to
            // be merged.
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            return fd;
        }
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}
}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!parse(argc, argv, o)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Made before connecting, so a wrong kind ends with exit code 2 without waiting for a reader.
    std::shared_ptr<simcards::Card> card = simcards::makeCard(o.kind);
    if (card == nullptr) {
        std::fprintf(stderr, "tarvix-vcard: no card of kind '%s'\n", o.kind.c_str());
        return 2;
    }
    if (o.kind.rfind("emv-tap:", 0) == 0) o.field = true;
    // Without SA_RESTART, so a stop interrupts the wait for the reader's next message.
    struct sigaction stop {};
    stop.sa_handler = [](int) { gStop = 1; };
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    const int fd = connectTo(o);
    if (fd < 0) {
        std::fprintf(stderr, "tarvix-vcard: no vpcd reader at %s:%d\n", o.host.c_str(), o.port);
        return 1;
    }
    const Bytes ownAtr = o.field ? contactlessAtr(card->select()) : card->reset();
    const Bytes atr = o.atr.empty() ? ownAtr : o.atr;
    // Judged by the ATR the reader will get, so --atr can also change whether case-4 commands are
    // accepted with their Le.
    Speaker speaker(*card, o, offersT1(atr));
    std::printf("inserted %s\n", o.kind.c_str());
    std::fflush(stdout);
    long answered = 0;
    std::uint8_t head[2];
    static std::uint8_t payload[kMessageMax];
    while (gStop == 0 && readAll(fd, head, 2)) {
        const std::size_t n = static_cast<std::size_t>(head[0]) << 8 | head[1];
        // The whole payload is read before anything is decided, so the next read starts at a
        // length header again.
        if (!readAll(fd, payload, n)) break;
        trace(o, ">>", payload, n);
        if (n == 1) {
            switch (payload[0]) {
                case kPowerOn:
                case kReset:
                    if (o.field) {
                        card->select();
                    } else {
                        card->reset();
                    }
                    speaker.reset();
                    break;
                case kGetAtr:
                    // The ATR request is the only control code that gets a reply. A break here
                    // would leave just the switch, so the flag ends the loop.
                    if (!send(fd, atr)) gStop = 1;
                    break;
                case kPowerOff:
                default:
                    speaker.reset();
                    break;
            }
            continue;
        }
        // Control codes do not count. With N = 2 two commands are answered, and the third is read
        // but the connection closes without an answer.
        if (o.pullAfter >= 0 && answered == o.pullAfter) {
            std::printf("pulled\n");
            std::fflush(stdout);
            break;
        }
        // Commands are still read and dropped, and control codes still work, so the reader keeps
        // seeing a card.
        if (o.muteAfter >= 0 && answered >= o.muteAfter) continue;
        const Bytes answer = speaker.answer(Bytes(payload, payload + n));
        trace(o, "<<", answer.data(), answer.size());
        if (!send(fd, answer)) break;
        ++answered;
    }
    // Reached however the loop ended: a stop signal, a lost reader or --pull-after.
    card->removed();
    ::close(fd);
    return 0;
}
