// "tarvix emv": the kernel's contact flow on the card in the customer slot, from application
// selection to offline data authentication, with the outcome in TVR and TSI.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ca_keys.h"
#include "card_reader.h"
#include "connection.h"
#include "emv_terminal.h"
#include "hosts/emv_callbacks.h"
#include "line.h"
#include "nalvo/emv_cmd.h"
#include "nalvo/emv_param.h"
#include "nalvo/emv_store.h"
#include "nalvo/emv_tlv.h"
#include "nalvo/emv_trans.h"
#include "nalvo/errors.h"
#include "report.h"
#include "table.h"
#include "tarvix/icc.h"
#include "terminal_apps.h"

namespace {
using namespace tool::emv;
using tool::Args;
using tool::Command;
using tool::kOk;
using tool::kRefused;
using tool::kUsage;
using tool::Line;

s32 firstApp(s32, const char* const* names, s32 n) {
    for (s32 i = 0; i < n; ++i) std::printf("  candidate %d: %s\n", static_cast<int>(i), names[i]);
    return 0;
}

// The separator goes in front of each byte but the first, so nothing trails: 9F 37 gives "9F 37",
// and n of 0 gives an empty string.
std::string hexOf(const u8* p, s32 n) {
    std::string s;
    // Sized for the longest piece, a space, two digits and the terminating NUL.
    char b[4];
    for (s32 i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
        s += b;
    }
    return s;
}

// The order of the tests decides the answer. CDA comes first because it is only completed by
// GENERATE AC, which this command does not send, so the TSI bit cannot be relied on yet. Next, a
// clear top bit in the TSI means nothing was performed. With that bit set, TVR 0x02 selects SDA
// and 0x40 its failure, so 0x42 reads "SDA failed" and 0x02 "SDA passed". "DDA passed" is what
// remains when no other bit matched.
const char* method(const u8* tvr, const u8* tsi, const u8* aip) {
    if ((aip[0] & 0x01) && !(tvr[0] & 0x04)) return "CDA prepared (ICC key recovered; checked with GENERATE AC)";
    if (!(tsi[0] & 0x80)) return "not performed";
    if (tvr[0] & 0x02) return (tvr[0] & 0x40) ? "SDA failed" : "SDA passed";
    if (tvr[0] & 0x08) return "DDA failed";
    if (tvr[0] & 0x04) return "CDA failed";
    return "DDA passed";
}

int emv(const Command& self, const Args& args) {
    Line line(self, args);
    std::string capk, reader;
    std::vector<Aid> aids;
    if (!line.option("--capk", capk) || !line.option("--reader", reader) || !readAids(line, {"A0000000031010"}, aids) ||
        !line.positional(0, 0))
        return kUsage;
    const bool viaReader = !reader.empty();
    if (!viaReader) {
        if (int e = tool::connect(); e != kOk) return e;
    }
    DeleteAppListRecFile();
    for (const Aid& a : aids) {
        EmvAppListRec app{};
        std::memcpy(app.ucAID, a.data(), a.size());
        app.ucAIDLen = static_cast<u8>(a.size());
        app.ucDdol[0] = 3;
        std::memcpy(app.ucDdol + 1, "\x9F\x37\x04", 3);
        SaveAppListRecFile(&app);
    }
    if (viaReader && capk.empty()) {
        DeleteCapkRecFile();
        tool::complain("no CA keys (--capk FILE gives them): offline data authentication will fail");
    } else if (int e = loadCapkFile(capk.empty() ? defaultCapkPath() : capk, !capk.empty()); e != kOk) {
        return e;
    }
    EmvTermParam& t = *sdkEmvGetTermParam();
    std::memcpy(t.ucTerminalCountry, "\x01\x56", 2);
    t.ucTermType = 0x22;
    std::memcpy(t.ucTermCapa, "\xE0\xF8\xC8", 3);
    EmvTransParam& x = *sdkEmvGetTransParam();
    std::memcpy(x.ucTransDate, "\x25\x12\x21", 3);
    std::memcpy(x.ucAmountAuth, "\x00\x00\x00\x00\x10\x00", 6);
    EmvCallback cb = hosts::emvCallbacks();
    cb.EmvCbSelApp = firstApp;
    cb.EmvCbGetCapkNum = capkCount;
    if (viaReader) cb.EmvCbExchangeApdu = tool::reader::exchange;
    sdkEmvSetCallBackFunc(&cb);
    if (int e = tool::openContactCard(reader); e != kOk) return e;
    s32 r = 0;
    const char* step = "sdkEmvAppSelect";
    r = tool::locked(step, [] { return sdkEmvAppSelect(EMV_KERNEL_CONTACT); });
    if (r == 0) r = tool::locked(step = "sdkEmvAppInit", [] { return sdkEmvAppInit(); });
    if (r == 0) r = tool::locked(step = "sdkEmvReadAppData", [] { return sdkEmvReadAppData(); });
    char t2[EMV_TRACK2_TEXT_MAX], pan[EMV_PAN_TEXT_MAX];
    if (r == 0) r = sdkEmvGetTrack2AndPAN(t2, pan);
    if (r == 0) r = tool::locked(step = "sdkEmvOfflineDataAuth", [] { return sdkEmvOfflineDataAuth(); });
    const char* channelFailure = viaReader ? tool::reader::failure() : nullptr;
    if (viaReader) {
        tool::reader::close();
    } else {
        tool::locked("icc off", [] { return sdkIccPowerDown(0); });
    }
    if (r != 0) {
        if (channelFailure != nullptr) tool::complain("the card channel: %s", channelFailure);
        tool::complain("%s: %d %s", step, static_cast<int>(r), nalvo_error_text(r));
        return kRefused;
    }
    u8 v[EMV_TLV_VALUE_MAX], tvr[5], tsi[2], aip[EMV_TLV_VALUE_MAX];
    s32 n = 0, an = 0;
    sdkEmvGetTLVData(0x4F, v, &n);
    std::printf("application: %s\n", hexOf(v, n).c_str());
    sdkEmvGetTLVData(0x50, v, &n);
    std::printf("label: %.*s\n", static_cast<int>(n), reinterpret_cast<const char*>(v));
    const std::size_t pl = std::strlen(pan);
    std::string masked = pan;
    for (std::size_t i = 6; i + 4 < pl; ++i) masked[i] = '*';
    std::printf("PAN: %s\n", masked.c_str());
    sdkEmvGetTVR(tvr);
    sdkEmvGetTSI(tsi);
    sdkEmvGetTLVData(0x82, aip, &an);
    std::printf("offline data authentication: %s\nTVR: %s\nTSI: %s\n", method(tvr, tsi, aip), hexOf(tvr, 5).c_str(),
                hexOf(tsi, 2).c_str());
    return kOk;
}

const bool registeredEmv = tool::registerCommand(
    {"emv", "[--reader NAME|INDEX] [--capk FILE] [--aid AID]...", "EMV contact flow to offline data authentication",
     "Runs application selection, GET PROCESSING OPTIONS, the records and offline data authentication\n"
     "on the card in the customer slot (or in a PC/SC reader), and prints the application, the masked PAN\n"
     "and the outcome.\n"
     "--reader R   the card in PC/SC reader R (a name or an index of 'tarvix readers'): no terminal\n"
     "--capk FILE  the terminal's CA keys, one a line as for 'tarvix help pay'; default\n"
     "             $TARVIX_SYSROOT/emv-capk (left there by the simulator's emv-dda card), with --reader none\n"
     "--aid AID    a terminal application (repeatable), default A0000000031010\n",
     emv});
}  // namespace
