// "tarvix swipe | mpos | ble": the magnetic stripe reader, the SP's MPOS card session and the BLE
// pay module. Card numbers are printed masked to their first 6 and last 4 digits.
#include <cstdio>
#include <cstring>
#include <string>

#include "connection.h"
#include "line.h"
#include "pad_sim.h"
#include "report.h"
#include "table.h"
#include "tarvix/link.h"
#include "tarvix/mag.h"
#include "tarvix/mpos.h"
#include "tarvix/system.h"

namespace {

using tool::Args;
using tool::Command;
using tool::kOk;
using tool::kUsage;
using tool::Line;
using tool::locked;

// A wait of 30 s in steps of 200 ms makes 150 pauses.
constexpr u32 kSwipeWaitMs = 30000, kPollMs = 200;
constexpr std::size_t kShownFirst = 6, kShownLast = 4;

// A number of 10 characters or fewer is starred completely, as the shown ends would otherwise
// cover all of it; the test also keeps the subtraction below from wrapping. A 16-digit number
// shows 6 digits, 6 stars and 4 digits.
std::string masked(const std::string& pan) {
    if (pan.size() <= kShownFirst + kShownLast) return std::string(pan.size(), '*');
    return pan.substr(0, kShownFirst) + std::string(pan.size() - kShownFirst - kShownLast, '*') +
           pan.substr(pan.size() - kShownLast);
}

int swipe(const Command& self, const Args& args) {
    Line line(self, args);
    std::string t1 = "B6225881234567890^TARVIX/TEST CARD^49121010000000000000",
                t2 = "6225881234567890=49121010000012300000", t3;
    if (!line.option("--track1", t1) || !line.option("--track2", t2) || !line.option("--track3", t3) ||
        !line.positional(0, 0))
        return kUsage;
    // The lengths are checked before connecting, so a bad argument never switches the reader on.
    // The comma operator calls refuse for its message and then returns kUsage.
    for (const std::string* t : {&t1, &t2, &t3}) {
        if (t->size() > 107)
            return line.refuse("a track of %zu characters is longer than a stripe holds", t->size()), kUsage;
    }
    if (int e = tool::connect(); e != kOk) return e;
    if (int e = tool::report("reader on", locked("sdkMagOpen", sdkMagOpen)); e != kOk) return e;
    if (tool::onSimulator()) {
        // Joins the three tracks with NUL bytes. Each '\0' is a char, which std::string appends as
        // a real byte; the literal "\0" would append nothing and run the tracks together. An empty
        // track 3 simply leaves the text ending in a NUL.
        tool::simFeed(tool::kSimSwipe, t1 + '\0' + t2 + '\0' + t3);
    } else {
        std::printf("swipe a card\n");
        std::fflush(stdout);
    }
    s32 ret = 0;
    // Polls first and sleeps afterwards, so a card already swiped is noticed at once and a last
    // poll still happens when waited reaches 30000. Only the pauses are counted, so time spent
    // inside the polls makes the real wait longer.
    for (u32 waited = 0;; waited += kPollMs) {
        ret = locked("sdkMagIfBrush", sdkMagIfBrush);
        if (ret == 0 || waited >= kSwipeWaitMs) break;
        sdkSysDelayMs(kPollMs);
    }
    if (ret != 0) {
        locked("sdkMagClose", sdkMagClose);
        // Whatever the last poll returned, the user is told of a timeout.
        return tool::report("no swipe", ret == SDK_TIMEOUT ? ret : SDK_TIMEOUT);
    }
    // pan and exp start zeroed because their first byte is tested below to print "(none)". The
    // track buffers are only there to receive data: nothing reads them, and just the lengths l2
    // and l3 are shown.
    u8 pan[SDK_MAG_PAN_MAX] = {}, exp[SDK_MAG_EXPIRY_MAX] = {}, tr2[SDK_MAG_ENC_OUT_MAX], tr3[SDK_MAG_ENC_OUT_MAX];
    u8 l2 = 0, l3 = 0;
    ret = locked("sdkMagReadEncryptData", [&] { return sdkMagReadEncryptData(pan, exp, &l2, tr2, &l3, tr3, 0, 0); });
    // The wiping, clearing and closing all come before ret is looked at, so a failed read leaves
    // neither track data behind nor the reader on.
    std::memset(tr2, 0, sizeof tr2);
    std::memset(tr3, 0, sizeof tr3);
    locked("sdkMagClearData", sdkMagClearData);
    locked("sdkMagClose", sdkMagClose);
    if (int e = tool::report("read", ret); e != kOk) return e;
    std::printf("PAN: %s\n", pan[0] != 0 ? masked(reinterpret_cast<char*>(pan)).c_str() : "(none)");
    std::printf("expiry: %s\n", exp[0] != 0 ? reinterpret_cast<char*>(exp) : "(none)");
    std::printf("track 2: %u bytes, track 3: %u bytes\n", l2, l3);
    std::memset(pan, 0, sizeof pan);
    return kOk;
}

// Tag, then its length, for each primitive tag of field 55.
void printTags(const u8* p, std::size_t n) {
    std::printf("field 55: %zu bytes:", n);
    std::size_t i = 0;
    while (i < n) {
        unsigned tag = p[i++];
        // Low five bits all set announce a second tag byte, so 9F 02 becomes 9F02 while 82 stands
        // alone.
        if ((tag & 0x1F) == 0x1F && i < n) tag = tag << 8 | p[i++];
        // Data that ends right after a tag has no length to read, so the listing stops here.
        if (i >= n) break;
        std::size_t len = p[i++];
        std::printf(" %X(%zu)", tag, len);
        // Steps over the value without reading it, so card data is not printed and a length
        // running past the end just ends the loop. 9F 02 06 and its six bytes print as 9F02(6) and
        // move i by 9.
        i += len;
    }
    std::printf("\n");
}

int mpos(const Command& self, const Args& args) {
    Line line(self, args);
    unsigned long amount = 100;
    // The limit is the largest u32, so the cast of amount further down loses nothing.
    if (!line.numberOption("--amount", 0xFFFFFFFFul, amount) || !line.positional(0, 0)) return kUsage;
    if (int e = tool::connect(); e != kOk) return e;
    u8 type = 0;
    const u8 bothReaders = 0x03;
    if (int e = tool::report("card search",
                             locked("sdkSearchCard", [&] { return sdkSearchCard(bothReaders, 0, 0, &type); }));
        e != kOk)
        return e;
    std::printf("\ncard type %u\n", type);
    const u8 now[SDK_MPOS_DATETIME_LEN] = {0x20, 0x26, 0x12, 0x21, 0x12, 0x00, 0x00};
    if (int e = tool::report("card processing",
                             locked("sdkEmvPro", [&] { return sdkEmvPro(0, static_cast<u32>(amount), now, 0); }));
        e != kOk)
        return e;
    u8 no[SDK_MPOS_CARDNO_MAX] = {}, len = 0, track[SDK_MPOS_TRACK_MAX] = {}, f55[SDK_MPOS_55_MAX];
    s32 n55 = 0;
    // From here on e replaces the early returns: a failure skips the remaining reads but still
    // reaches the wiping and sdkPadClose, and the first error is what the command returns. len is
    // shared, holding the card number's length first and the track's afterwards.
    int e = tool::report("card number", locked("sdkGetCardNo", [&] { return sdkGetCardNo(0, &len, no); }));
    if (e == kOk) std::printf("PAN: %s\n", masked(reinterpret_cast<char*>(no)).c_str());
    if (e == kOk) e = tool::report("track", locked("sdkGetTrack", [&] { return sdkGetTrack(0, &len, track); }));
    if (e == kOk) std::printf("track 2: %u bytes\n", len);
    if (e == kOk) e = tool::report("field 55", locked("sdkGet55Filed", [&] { return sdkGet55Filed(0, &n55, f55); }));
    if (e == kOk) printTags(f55, static_cast<std::size_t>(n55));
    // All three buffers can hold card data, so they are cleared whether or not the reads
    // succeeded.
    std::memset(no, 0, sizeof no);
    std::memset(track, 0, sizeof track);
    std::memset(f55, 0, sizeof f55);
    locked("sdkPadClose", sdkPadClose);
    return e;
}

int ble(const Command& self, const Args& args) {
    Line line(self, args);
    if (!line.positional(1, 1) || !line.oneOf(0, "action", {"info"})) return kUsage;
    if (int e = tool::connect(); e != kOk) return e;
    if (int e = tool::report("BLE on", locked("sdkBlePayOpen", sdkBlePayOpen)); e != kOk) return e;
    u8 info[SDK_BLE_INFO_MAX] = {}, len = 0;
    int e = tool::report("pay request", locked("sdkBlePayRequest", sdkBlePayRequest));
    if (e == kOk)
        e = tool::report("card information",
                         locked("blePayGetCardInfo", [&] { return blePayGetCardInfo(info, &len); }));
    // Closes the module before e is examined, so a refused request does not leave it switched on.
    locked("sdkBlePayClose", sdkBlePayClose);
    if (e != kOk) return e;
    // Name length and name, the MAC address, then the card information (not printed: it holds the PAN).
    const std::size_t nameLen = len > 0 ? info[0] : 0;
    // The name length comes from the module, so it is checked against len before the name and MAC
    // are read. A name of 4 needs at least 1 + 4 + 6 = 11 bytes. This also keeps the subtraction
    // printed below from going under zero.
    if (len < 1 + nameLen + 6) return tool::report("card information", SDK_RECVERR);
    std::printf("name: %.*s\n", static_cast<int>(nameLen), reinterpret_cast<char*>(info + 1));
    const u8* mac = info + 1 + nameLen;
    std::printf("MAC: %02X:%02X:%02X:%02X:%02X:%02X\n", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    // The 7 is the name-length byte plus the six MAC bytes: len 20 with a name of 4 leaves 9.
    std::printf("card information: %zu bytes\n", len - 7 - nameLen);
    std::memset(info, 0, sizeof info);
    return kOk;
}

// The && chain registers the commands in this order, and a registration that yields false would
// keep the ones after it from being tried.
const bool registered =
    tool::registerCommand({"swipe", "[--track1 T] [--track2 T] [--track3 T]", "a magnetic stripe swipe",
                           "on the simulator the card with these tracks (default a test card) is swiped; on a\n"
                           "terminal a swipe is awaited for 30 s\n"
                           "prints the PAN masked to its first 6 and last 4 digits, the expiry (YYMM) and the\n"
                           "track lengths\n",
                           swipe}) &&
    tool::registerCommand({"mpos", "[--amount N]", "a card session run by the SP",
                           "--amount N   the amount in the currency's minor unit (default 100)\n"
                           "searches the contact slot and the field, processes the card, prints the masked PAN,\n"
                           "the track length and the tags of field 55\n",
                           mpos}) &&
    tool::registerCommand({"ble", "info", "the BLE pay module",
                           "info         switches the module on, makes a pay request and prints the module's\n"
                           "             name and MAC address and the card information's length\n",
                           ble});

}  // namespace
