// The PC/SC card channel on libpcsclite. The library's calls have no time limit of their own (a
// reader driver that never answers keeps SCardTransmit waiting), so each call that reaches the
// reader runs on a thread of its own and is given up at its deadline; the handles then stay
// with that thread, the channel answers kTimeout from then on, and the handles are let go when
// the late call returns at last.
#include "channel.h"

#include <PCSC/winscard.h>
#include <PCSC/wintypes.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace hosts::pcsc {

struct Channel::State {
    SCARDCONTEXT context = 0;
    SCARDHANDLE card = 0;
    bool hasContext = false;
    bool hasCard = false;
    bool abandoned = false;  // a call overran its deadline: no new call goes to the reader
    // The last owner: no call is running on the handles any more.
    ~State() {
        if (hasCard) SCardDisconnect(card, SCARD_UNPOWER_CARD);
        if (hasContext) SCardReleaseContext(context);
    }
};

namespace {
constexpr std::size_t kRawResponseMax = 258;  // short APDUs: 256 bytes of data and the status word
constexpr std::size_t kReaderListMax = 64 * 1024;
constexpr DWORD kRemovalNoticeMs = 1000;  // the service looks at its readers every 400 ms or so

// Runs work() (which owns all it touches) on its own thread; false when it did not return within
// ms, the thread then left to finish on its own.
template <class Work>
bool bounded(unsigned ms, Work work, LONG& rv) {
    struct Job {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        LONG rv = SCARD_F_UNKNOWN_ERROR;
    };
    auto job = std::make_shared<Job>();
    std::thread([job, work = std::optional<Work>(std::move(work))]() mutable {
        const LONG r = (*work)();
        // What the work holds (the channel's handles) is let go before the caller hears of the end, so
        // that a call that returned in time leaves the caller the last holder: one that exits at once
        // still releases them.
        work.reset();
        std::lock_guard<std::mutex> lock(job->m);
        job->rv = r;
        job->done = true;
        job->cv.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(job->m);
    if (!job->cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return job->done; })) return false;
    rv = job->rv;
    return true;
}

// The library's codes in the channel's terms; after a connect the card or the reader went away.
Result resultOf(LONG rv, bool afterConnect) {
    switch (rv) {
        case SCARD_S_SUCCESS:
            return Result::kOk;
        case SCARD_E_NO_SERVICE:
        case SCARD_E_SERVICE_STOPPED:
            return Result::kNoService;
        case SCARD_E_NO_READERS_AVAILABLE:
        case SCARD_E_UNKNOWN_READER:
        case SCARD_E_READER_UNAVAILABLE:
            return afterConnect ? Result::kReaderGone : Result::kNoReader;
        case SCARD_E_NO_SMARTCARD:
        case SCARD_W_REMOVED_CARD:
            return afterConnect ? Result::kCardRemoved : Result::kNoCard;
        case SCARD_W_UNRESPONSIVE_CARD:
        case SCARD_W_UNPOWERED_CARD:
        case SCARD_E_PROTO_MISMATCH:
            return Result::kCardMute;
        case SCARD_E_SHARING_VIOLATION:
            return Result::kInUse;
        case SCARD_W_RESET_CARD:
            return Result::kCardReset;
        case SCARD_E_INSUFFICIENT_BUFFER:
            return Result::kTooLong;
        default:
            return Result::kFailed;
    }
}

Result establish(SCARDCONTEXT& context) {
    return resultOf(SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context), false);
}

// The multi-string of reader names; kOk with an empty list when the service has none.
Result readerNames(SCARDCONTEXT context, std::vector<std::string>& names) {
    names.clear();
    DWORD size = 0;
    LONG rv = SCardListReaders(context, nullptr, nullptr, &size);
    if (rv == SCARD_E_NO_READERS_AVAILABLE) return Result::kOk;
    if (rv != SCARD_S_SUCCESS) return resultOf(rv, false);
    if (size == 0 || size > kReaderListMax) return Result::kFailed;
    std::string all(size, '\0');
    rv = SCardListReaders(context, nullptr, all.data(), &size);
    if (rv == SCARD_E_NO_READERS_AVAILABLE) return Result::kOk;
    if (rv != SCARD_S_SUCCESS) return resultOf(rv, false);
    for (std::size_t at = 0; at < all.size() && all[at] != '\0';) {
        const std::size_t end = all.find('\0', at);
        names.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    return Result::kOk;
}
}  // namespace

Result listReaders(std::vector<ReaderState>& readers) {
    readers.clear();
    SCARDCONTEXT context = 0;
    if (const Result r = establish(context); r != Result::kOk) return r;
    std::vector<std::string> names;
    Result r = readerNames(context, names);
    if (r == Result::kOk && !names.empty()) {
        std::vector<SCARD_READERSTATE> states(names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            states[i].szReader = names[i].c_str();
            states[i].dwCurrentState = SCARD_STATE_UNAWARE;
        }
        // With the state unknown to us the service answers at once: a zero wait reads the state.
        const LONG rv = SCardGetStatusChange(context, 0, states.data(), static_cast<DWORD>(states.size()));
        r = rv == SCARD_E_TIMEOUT ? Result::kOk : resultOf(rv, false);
        for (std::size_t i = 0; r == Result::kOk && i < names.size(); ++i) {
            ReaderState s;
            s.name = names[i];
            const DWORD e = states[i].dwEventState;
            s.present = (e & SCARD_STATE_PRESENT) != 0;
            s.mute = (e & SCARD_STATE_MUTE) != 0;
            s.inUse = (e & SCARD_STATE_INUSE) != 0;
            if (s.present && states[i].cbAtr <= sizeof states[i].rgbAtr)
                s.atr.assign(states[i].rgbAtr, states[i].rgbAtr + states[i].cbAtr);
            readers.push_back(std::move(s));
        }
    }
    SCardReleaseContext(context);
    return r;
}

Result findReader(const std::string& nameOrIndex, std::string& name) {
    std::vector<ReaderState> readers;
    if (const Result r = listReaders(readers); r != Result::kOk) return r;
    for (const ReaderState& s : readers) {
        if (s.name == nameOrIndex) {
            name = s.name;
            return Result::kOk;
        }
    }
    if (nameOrIndex.empty() || nameOrIndex.size() > 3 ||
        nameOrIndex.find_first_not_of("0123456789") != std::string::npos)
        return Result::kNoReader;
    const std::size_t i = std::stoul(nameOrIndex);
    if (i >= readers.size()) return Result::kNoReader;
    name = readers[i].name;
    return Result::kOk;
}

Channel::Channel(Deadlines deadlines) : deadlines_(deadlines) {}

Channel::~Channel() { disconnect(); }

bool Channel::connected() const { return state_ != nullptr && state_->hasCard && !state_->abandoned; }

Result Channel::fail(Result r) {
    lastFailure_ = r;
    return r;
}

Result Channel::connect(const std::string& reader) {
    disconnect();
    lastFailure_ = Result::kOk;
    auto state = std::make_shared<State>();
    if (const Result r = establish(state->context); r != Result::kOk) return fail(r);
    state->hasContext = true;
    struct Io {
        std::string reader;
        DWORD protocol = 0;
        BYTE atr[MAX_ATR_SIZE] = {};
        DWORD atrLen = MAX_ATR_SIZE;
    };
    auto io = std::make_shared<Io>();
    io->reader = reader;
    LONG rv = SCARD_S_SUCCESS;
    const bool answered = bounded(
        deadlines_.connectMs,
        [state, io] {
            LONG r = SCardConnect(state->context, io->reader.c_str(), SCARD_SHARE_SHARED,
                                  SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &state->card, &io->protocol);
            if (r != SCARD_S_SUCCESS) return r;
            state->hasCard = true;
            DWORD cardState = 0, protocol = 0, nameLen = 0;
            return SCardStatus(state->card, nullptr, &nameLen, &cardState, &protocol, io->atr, &io->atrLen);
        },
        rv);
    if (!answered) {
        state->abandoned = true;
        return fail(Result::kTimeout);
    }
    if (rv != SCARD_S_SUCCESS) return fail(resultOf(rv, false));
    protocol_ = io->protocol == SCARD_PROTOCOL_T1 ? Protocol::kT1 : Protocol::kT0;
    atr_.assign(io->atr, io->atr + (io->atrLen <= MAX_ATR_SIZE ? io->atrLen : 0));
    reader_ = reader;
    state_ = std::move(state);
    return Result::kOk;
}

void Channel::disconnect() {
    if (state_ != nullptr && !state_->abandoned && state_->hasCard) {
        // Powering down can wait on the reader too; given up at its deadline like any call.
        auto state = state_;
        LONG rv = SCARD_S_SUCCESS;
        const bool answered = bounded(
            deadlines_.connectMs,
            [state] {
                const LONG r = SCardDisconnect(state->card, SCARD_UNPOWER_CARD);
                state->hasCard = false;
                return r;
            },
            rv);
        if (!answered) state->abandoned = true;
    }
    state_.reset();
    atr_.clear();
    reader_.clear();
}

Result Channel::raw(const Bytes& command, Bytes& response) {
    if (state_ == nullptr || !state_->hasCard) return Result::kNotConnected;
    if (state_->abandoned) return Result::kTimeout;
    struct Io {
        Bytes command;
        BYTE response[kRawResponseMax] = {};
        DWORD length = kRawResponseMax;
    };
    auto io = std::make_shared<Io>();
    io->command = command;
    auto state = state_;
    const SCARD_IO_REQUEST* pci = protocol_ == Protocol::kT1 ? SCARD_PCI_T1 : SCARD_PCI_T0;
    LONG rv = SCARD_S_SUCCESS;
    const bool answered = bounded(
        deadlines_.transmitMs,
        [state, io, pci] {
            return SCardTransmit(state->card, pci, io->command.data(), static_cast<DWORD>(io->command.size()), nullptr,
                                 io->response, &io->length);
        },
        rv);
    if (!answered) {
        state_->abandoned = true;
        return Result::kTimeout;
    }
    if (rv == SCARD_S_SUCCESS && io->length > kRawResponseMax) return Result::kTooLong;
    // A reader driver may hand back nothing at all when the card went away in the middle of the
    // command: whether it did is asked of the service before the failure is named.
    if (rv != SCARD_S_SUCCESS || io->length < 2) return whyNoAnswer(rv);
    response.assign(io->response, io->response + io->length);
    return Result::kOk;
}

Result Channel::whyNoAnswer(long rv) {
    const Result r = resultOf(rv, true);
    if (r != Result::kOk && r != Result::kFailed) return r;
    SCARD_READERSTATE s{};
    s.szReader = reader_.c_str();
    s.dwCurrentState = SCARD_STATE_UNAWARE;
    auto state = state_;
    if (SCardGetStatusChange(state->context, 0, &s, 1) != SCARD_S_SUCCESS) return Result::kReaderGone;
    // The service notices a card leaving at its next look at the reader: wait for that once.
    s.dwCurrentState = s.dwEventState & ~SCARD_STATE_CHANGED;
    if ((s.dwEventState & SCARD_STATE_PRESENT) != 0) SCardGetStatusChange(state->context, kRemovalNoticeMs, &s, 1);
    if ((s.dwEventState & (SCARD_STATE_UNKNOWN | SCARD_STATE_UNAVAILABLE)) != 0) return Result::kReaderGone;
    if ((s.dwEventState & SCARD_STATE_EMPTY) != 0) return Result::kCardRemoved;
    return r == Result::kOk ? Result::kBadCommand : r;
}

Result Channel::transmit(const std::uint8_t* cmd, std::size_t cmdLen, std::uint8_t* rsp, std::size_t capacity,
                         std::size_t* rspLen) {
    const Transmit send = [this](const Bytes& c, Bytes& r) { return raw(c, r); };
    const Result r = exchange(send, protocol_, cmd, cmdLen, rsp, capacity, rspLen);
    return r == Result::kOk ? r : fail(r);
}

namespace {
Channel* gBound = nullptr;
}

void bindKernelSlot(Channel* channel) { gBound = channel; }

std::int32_t kernelExchange(const std::uint8_t* cmd, std::uint32_t cmdLen, std::uint8_t* resp, std::uint32_t* respLen) {
    if (gBound == nullptr || respLen == nullptr) return -1;
    std::size_t n = 0;
    const Result r = gBound->transmit(cmd, cmdLen, resp, *respLen, &n);
    if (r != Result::kOk) return -1;
    *respLen = static_cast<std::uint32_t>(n);
    return 0;
}

}  // namespace hosts::pcsc
