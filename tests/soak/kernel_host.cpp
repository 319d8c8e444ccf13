// The soak's native host: the kernel's step API on the card in contact slot 2, as a payment app
// written in C would run it on the shared libraries. The kernel takes no lock, so the host holds the
// process lock around each step call; the card's APDUs go to slot 2 through the device library.
// After a link code it initialises again, as an app would.
//
//   tarvix-soak-kernel RUN_DIR    (records to RUN_DIR/kernel.rec, stops when RUN_DIR/stop appears)
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "emv_terminal.h"
#include "hosts/capk_file.h"
#include "hosts/emv_callbacks.h"
#include "nalvo/emv_param.h"
#include "nalvo/emv_store.h"
#include "nalvo/emv_tlv.h"
#include "nalvo/emv_trans.h"
#include "record.h"
#include "tarvix/debug.h"
#include "tarvix/icc.h"
#include "tarvix/link.h"
#include "tarvix/system.h"

namespace {

constexpr u8 kSlot = 2;
constexpr std::int64_t kApduTimeoutMs = 5000;
constexpr std::int64_t kResetTimeoutMs = 3000;

// What one transaction's exchanges came to.
struct Exchanges {
    int apdus = 0;
    int failed = 0;
    std::int64_t overran = 0;  // APDUs that took longer than their deadline
};
Exchanges gEx;

s32 toSlot2(const u8* cmd, u32 cmdLen, u8* resp, u32* respLen) {
    const std::int64_t start = soak::nowMs();
    s32 got = 0;
    const s32 r = sdkIccExchangeAPDU(kSlot, cmd, cmdLen, resp, &got);
    ++gEx.apdus;
    if (soak::nowMs() - start > soak::exchangeDeadline(kApduTimeoutMs)) ++gEx.overran;
    if (r != 0 || got < 2) {
        ++gEx.failed;
        return -1;
    }
    *respLen = static_cast<u32>(got);
    return 0;
}

void setUpTerminal() {
    EmvTermParam& t = *sdkEmvGetTermParam();
    std::memcpy(t.ucTerminalCountry, "\x01\x56", 2);
    t.ucTermType = 0x22;
    std::memcpy(t.ucTermCapa, "\xE0\xF8\xC8", 3);
    std::memcpy(t.ucTranCurrCode, "\x01\x56", 2);
    t.ucTranCurrExp = 2;
    EmvTransParam& x = *sdkEmvGetTransParam();
    std::memcpy(x.ucTransDate, "\x25\x12\x21", 3);
    std::memcpy(x.ucAmountAuth, "\x00\x00\x00\x00\x10\x00", 6);
    EmvCallback cb = hosts::emvCallbacks();
    cb.EmvCbExchangeApdu = toSlot2;
    sdkEmvSetCallBackFunc(&cb);
    DeleteAppListRecFile();
    EmvAppListRec r{};
    std::memcpy(r.ucAID, "\xA0\x00\x00\x00\x03\x10\x10", 7);
    r.ucAIDLen = 7;
    r.bSelectIndicator = 1;
    r.ucDdol[0] = 3;
    std::memcpy(r.ucDdol + 1, "\x9F\x37\x04", 3);
    SaveAppListRecFile(&r);
}

std::string tag(u32 t) {
    u8 v[EMV_TLV_VALUE_MAX];
    s32 n = 0;
    if (sdkEmvGetTLVData(t, v, &n) != 0 || n < 0) return "absent";
    return soak::hex(v, static_cast<std::size_t>(n));
}

soak::RecordFile* gRec = nullptr;

// One call under the process lock, as every call of a host that talks to the SP must be.
template <class F>
s32 locked(F f) {
    const s32 l = sdkProcessLock();
    if (l != 0) return l;
    const std::int64_t start = soak::nowMs();
    const s32 r = f();
    if (gRec != nullptr) gRec->window(start, soak::nowMs());
    sdkProcessUnlock();
    return r;
}

class KernelHost {
public:
    explicit KernelHost(const std::string& dir) : dir_(dir), rec_(dir + "/kernel.rec") { gRec = &rec_; }

    int run() {
        sdkShowLog(2);
        setUpTerminal();
        if (hosts::loadCapkFile(dir_ + "/kernel.capk").keys == 0) {
            std::fprintf(stderr, "tarvix-soak-kernel: no CA key in %s/kernel.capk\n", dir_.c_str());
            return 1;
        }
        std::int64_t lastMem = 0;
        while (!std::filesystem::exists(dir_ + "/stop")) {
            if (!initialised_) initialise();
            if (initialised_) transaction();
            // The next customer: a terminal is idle between payments, and the lock's 20 ms polls
            // give the other processes their turn only while nobody holds it.
            usleep(static_cast<useconds_t>(200000 + std::rand() % 400000));
            // Between payments nothing is open but what the host keeps: the figures to compare.
            if (soak::nowMs() - lastMem > 2000) {
                rec_.mem(std::filesystem::exists(dir_ + "/warm") ? "late" : "early", soak::rssKb(getpid()),
                         soak::openFds(getpid()), -1);
                lastMem = soak::nowMs();
            }
        }
        rec_.mem("end", soak::rssKb(getpid()), soak::openFds(getpid()), -1);
        return 0;
    }

private:
    void initialise() {
        const std::int64_t start = soak::nowMs();
        const s32 r = locked(sdkSysInit);
        initialised_ = r == 0;
        // An SP booting after a reset answers nothing for a while: the app tries again a little later.
        rec_.op(
            "kernel.init",
            r == 0 ? soak::Outcome::Ok : (soak::isLinkCode(r) || r < 0 ? soak::Outcome::Code : soak::Outcome::Wrong),
            start, soak::nowMs(),
            26 * (soak::exchangeDeadline(100) + 10) + soak::exchangeDeadline(2000) * 2 + soak::kLockWaitMs,
            "ret " + std::to_string(r));
        if (!initialised_) usleep(200 * 1000);
    }

    // Power on and reset slot 2, then selection, initiation, records and offline data
    // authentication, each step one lock period. The card signs the kernel's unpredictable number,
    // so an answer that was not this transaction's fails the authentication.
    void transaction() {
        gEx = Exchanges{};
        const std::int64_t start = soak::nowMs();
        u8 atr[SDK_ICC_ATR_MAX];
        s32 atrLen = 0;
        s32 r = locked([] { return sdkIccPowerOn(kSlot); });
        if (r == 0) r = locked([&] { return sdkIccReset(kSlot, &atrLen, atr); });
        if (r != 0) {
            const bool code = soak::isLinkCode(r) || soak::inFamily(r, -1200);
            rec_.op("kernel.reset", code ? soak::Outcome::Code : soak::Outcome::Wrong, start, soak::nowMs(),
                    2 * (soak::exchangeDeadline(kResetTimeoutMs) + soak::kLockWaitMs), "ret " + std::to_string(r));
            if (soak::isLinkCode(r)) initialised_ = false;
            return;
        }
        s32 steps[4] = {1, 1, 1, 1};
        steps[0] = locked([] { return sdkEmvAppSelect(0); });
        if (steps[0] == 0) steps[1] = locked(sdkEmvAppInit);
        if (steps[1] == 0) steps[2] = locked(sdkEmvReadAppData);
        if (steps[2] == 0) steps[3] = locked(sdkEmvOfflineDataAuth);
        const bool allZero = steps[0] == 0 && steps[1] == 0 && steps[2] == 0 && steps[3] == 0;
        const std::string tvr = tag(0x95), tsi = tag(0x9B);
        std::string detail = "steps " + std::to_string(steps[0]) + "," + std::to_string(steps[1]) + "," +
                             std::to_string(steps[2]) + "," + std::to_string(steps[3]) + " tvr " + tvr + " tsi " + tsi +
                             " apdus " + std::to_string(gEx.apdus) + " failed " + std::to_string(gEx.failed);
        soak::Outcome o;
        if (allZero && tvr == "0000000000" && tsi == "8000") {
            o = soak::Outcome::Ok;
        } else if (gEx.failed > 0) {
            // An exchange that ended in a code decides the transaction: the kernel's code, or the
            // authentication marked failed in the TVR.
            o = soak::Outcome::Code;
            initialised_ = false;
        } else {
            o = soak::Outcome::Wrong;
        }
        // Each APDU within its own deadline; the steps add the lock's wait each.
        const std::int64_t deadline = 2 * (soak::exchangeDeadline(kResetTimeoutMs) + soak::kLockWaitMs) +
                                      gEx.apdus * soak::exchangeDeadline(kApduTimeoutMs) + 4 * soak::kLockWaitMs;
        if (gEx.overran > 0) detail += " apdu-overran " + std::to_string(gEx.overran);
        rec_.op("kernel.contact", o, start, soak::nowMs(), gEx.overran > 0 ? 0 : deadline, detail);
    }

    std::string dir_;
    soak::RecordFile rec_;
    bool initialised_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarvix-soak-kernel RUN_DIR\n");
        return 2;
    }
    return KernelHost(argv[1]).run();
}
