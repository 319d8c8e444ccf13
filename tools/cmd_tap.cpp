// A whole contactless payment through skdEmvQTrans, the device library and the card in the field;
// the outcome decoded like the contact payment.
#include <cstdio>
#include <cstring>
#include <string>

#include "ca_keys.h"
#include "card_reader.h"
#include "connection.h"
#include "emv_terminal.h"
#include "hosts/emv_callbacks.h"
#include "line.h"
#include "nalvo/emv_cmd.h"
#include "nalvo/emv_contactless.h"
#include "nalvo/emv_param.h"
#include "nalvo/emv_store.h"
#include "nalvo/emv_tlv.h"
#include "nalvo/emv_trans.h"
#include "nalvo/errors.h"
#include "pay_tap.h"
#include "report.h"
#include "simulator.h"
#include "tarvix/rf.h"
#include "terminal_apps.h"

namespace {
using namespace tool::emv;
using tool::Args;
using tool::Command;
using tool::kOk;
using tool::kRefused;
using tool::kUsage;
using tool::Line;

// Runs one contactless payment and prints its decoded outcome. payTap fills the kernel's
// transaction and terminal parameters, rebuilds the application list, loads the CA keys and
// installs the callbacks, then lets the amount be pre-processed before a card is activated.
// skdEmvQTrans does the payment itself and reaches the card through traced, which uses the
// terminal's field or a PC/SC reader. The two flags here are globals because traced is installed
// as a plain callback and has no other way to learn the options.
bool gTrace = false;
bool gReader = false;

std::string hexOf(const u8* p, std::size_t n) {
    std::string s;
    // Room for the longest piece: a space, two hex digits and the terminating NUL. The first byte
    // gets no space, so 9F 27 comes out without a leading blank.
    char b[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
        s += b;
    }
    return s;
}

// Reads a data object from the kernel as hex. An object that is absent or empty gives an empty
// string, so its output line still appears with nothing after the label.
std::string value(u32 tag) {
    u8 v[EMV_TLV_VALUE_MAX];
    s32 n = 0;
    if (sdkEmvGetTLVData(tag, v, &n) != 0 || n <= 0) return "";
    return hexOf(v, static_cast<std::size_t>(n));
}

// Commands in full, answers by status word only: card answers carry the PAN and track data.
s32 traced(const u8* cmd, u32 cmdLen, u8* rsp, u32* rspLen) {
    // The exchange is done before the trace is considered, and its result is returned unchanged,
    // so --trace does not alter what the kernel sees.
    const s32 r = gReader ? tool::reader::exchange(cmd, cmdLen, rsp, rspLen) : ExchangeApdu(cmd, cmdLen, rsp, rspLen);
    if (!gTrace) return r;
    std::printf(">> %s\n", hexOf(cmd, cmdLen).c_str());
    // An answer must hold at least the two status bytes; the test also keeps the subtractions on
    // the unsigned length below from wrapping. A 20-byte answer is shown as 18 bytes plus SW.
    if (r != 0 || *rspLen < 2) {
        std::printf("<< (no answer)\n");
    } else {
        std::printf("<< %u bytes, SW %02X %02X\n", *rspLen - 2, rsp[*rspLen - 2], rsp[*rspLen - 1]);
    }
    return r;
}

// Installed as the PIN callback so that the run never stops for input: each request is answered
// with a bypass.
s32 noPin(u8, const u8*, const void*, u8*) { return EMV_PIN_BYPASS; }

// Converts money text to 6 bytes of BCD in hundredths. "12.00" becomes 1200, is padded to
// 000000001200 and stored as 00 00 00 00 12 00. A plain "12" is accepted, but "12.5" is not, since
// decimals must come in twos.
bool amountOf(const std::string& text, u8* bcd) {
    const std::size_t dot = text.find('.');
    const std::string whole = text.substr(0, dot), cents = dot == std::string::npos ? "00" : text.substr(dot + 1);
    std::string digits = whole + cents;
    if (whole.empty() || cents.size() != 2 || digits.size() > 12) return false;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
    }
    digits = std::string(12 - digits.size(), '0') + digits;
    // Two digits go into each byte, the earlier one in the high half: '1' and '2' give 0x12. The
    // padding to 12 digits above guarantees that all six bytes are written.
    for (int i = 0; i < 6; ++i) bcd[i] = static_cast<u8>(((digits[2 * i] - '0') << 4) | (digits[2 * i + 1] - '0'));
    return true;
}

// Stores one terminal application under the given AID, with the same limits and capabilities for
// each AID.
void saveApp(const std::vector<u8>& aid) {
    EmvAppListRec app{};
    std::memcpy(app.ucAID, aid.data(), aid.size());
    app.ucAIDLen = static_cast<u8>(aid.size());
    app.bSelectIndicator = 1;
    // This limit is a binary number, high byte first (0x03E8 is 1000), whereas the three RF limits
    // below are BCD in hundredths.
    std::memcpy(app.ucTermFloor, "\x00\x00\x03\xE8", 4);
    std::memcpy(app.ucRFTxnLmt, "\x00\x00\x00\x10\x00\x00", 6);  // 1000.00
    std::memcpy(app.ucRFFLmt, "\x00\x00\x00\x00\x20\x00", 6);    // 20.00
    std::memcpy(app.ucRFCVMLmt, "\x00\x00\x00\x00\x50\x00", 6);  // 50.00
    app.ucPayPassTermType = 0x22;
    std::memcpy(app.ucTermCapNoCVMReq, "\xE0\x08\x08", 3);
    std::memcpy(app.ucTermCapCVMReq, "\xE0\x28\x08", 3);
    app.MagStripeInd = 1;
    std::memcpy(app.ucMagStripeVer, "\x00\x01", 2);
    // The first byte is the length of the list that follows: three bytes, made up of tag 9F6A and
    // the requested length 04.
    app.ucUdol[0] = 3;
    std::memcpy(app.ucUdol + 1, "\x9F\x6A\x04", 3);
    SaveAppListRecFile(&app);
}

// Any value other than the two named ones reads as "none"; the caller prints the raw byte beside
// it, so the difference stays visible.
const char* cvmText(u8 cvm) {
    return cvm == EMV_CL_CVM_ONLINE_PIN ? "online PIN" : cvm == EMV_CL_CVM_SIGNATURE ? "signature" : "none";
}
}  // namespace

namespace tool {
int payTap(const Command& self, const Args& args) {
    Line line(self, args);
    std::string amount, card, capk, reader;
    // Reset because the flag is a global that would otherwise keep its value from an earlier call.
    gTrace = false;
    bool tapFlag = false;
    std::vector<emv::Aid> aids;
    if (!line.option("--amount", amount) || !line.option("--card", card) || !line.option("--capk", capk) ||
        !line.option("--reader", reader) ||
        !readAids(line, {"A000000333010101", "A000000333010102", "A0000000041010"}, aids) ||
        !line.flag("--trace", gTrace) || !line.flag("--tap", tapFlag) || !line.positional(0, 0))
        return kUsage;
    gReader = !reader.empty();
    if (gReader && !card.empty()) return line.refuse("--card puts a card in the terminal, not in --reader"), kUsage;
    // A reference to the kernel's own parameter block, so the assignments below set the
    // transaction directly. It has to be cleared before amountOf writes the amount into it.
    EmvTransParam& x = *sdkEmvGetTransParam();
    std::memset(&x, 0, sizeof x);
    if (amount.empty() || !amountOf(amount, x.ucAmountAuth)) return line.refuse("--amount: money as 12.00"), kUsage;
    // Date and time are constants and not taken from a clock, so repeated runs present the card
    // with the same values.
    std::memcpy(x.ucTransDate, "\x25\x12\x21", 3);
    std::memcpy(x.ucTransTime, "\x12\x00\x00", 3);
    std::memcpy(x.ucReaderTTQ, "\x26\x00\x00\x80", 4);
    x.ucTransKernalType = EMV_KERNEL_ENTRY_POINT;
    // Only the card in the terminal's field needs a connection. With --reader, this block and the
    // later RF calls are skipped.
    if (!gReader) {
        if (int e = connect(); e != kOk) return e;
        if (!card.empty()) {
            if (int e = simPlaceCard("tap --card", kSimField, "emv-tap:" + card); e != kOk) return e;
        }
    }
    // Empties the stored list first, so that only the AIDs of this run are offered to the card.
    DeleteAppListRecFile();
    for (const emv::Aid& aid : aids) saveApp(aid);
    if (gReader && capk.empty()) {
        // Without a key file in reader mode the stored keys are dropped, so none from an earlier
        // run can take part. The run goes on after the message.
        DeleteCapkRecFile();
        complain("no CA keys (--capk FILE gives them): offline data authentication will fail");
    } else if (int e = loadCapkFile(capk.empty() ? defaultCapkPath() : capk, !capk.empty()); e != kOk) {
        return e;
    }
    EmvTermParam& t = *sdkEmvGetTermParam();
    std::memset(&t, 0, sizeof t);
    std::memcpy(t.ucTerminalCountry, "\x01\x56", 2);
    t.ucTermType = 0x22;
    std::memcpy(t.ucTermCapa, "\xE0\xE8\xC8", 3);
    std::memcpy(t.ucTranCurrCode, "\x01\x56", 2);
    // Two decimals, matching the hundredths in which amountOf stores the amount.
    t.ucTranCurrExp = 2;
    t.ucRFTxnLmtFlg = 1;
    t.ucRFFLmtFlg = 1;
    t.ucRFCVMLmtFlg = 1;
    // Starts from the shared callback set and replaces just the three entries that this command
    // handles differently.
    EmvCallback cb = hosts::emvCallbacks();
    cb.EmvCbExchangeApdu = traced;
    cb.EmvCbInputPIN = noPin;
    cb.EmvCbGetCapkNum = capkCount;
    sdkEmvSetCallBackFunc(&cb);
    // Checks the amount before any card is activated. A nonzero result ends the command here, with
    // the reader not yet opened and the field not yet powered on.
    s32 r = sdkEmvQTransPreProc(x.ucAmountAuth);
    if (r != 0) {
        std::printf("outcome: NOT CONTACTLESS (kernel result %d %s)\n", static_cast<int>(r), nalvo_error_text(r));
        return kRefused;
    }
    if (gReader) {
        // The reader found and activated the card; what it reports as the ATR stands for the ATS.
        if (int e = reader::open(reader); e != kOk) return e;
    } else {
        r = locked("sdkRfPowerOn", sdkRfPowerOn);
        u8 type = 0, uidLen = 0, infoLen = 0, uid[SDK_RF_UID_MAX], info[SDK_RF_UID_MAX], ats[SDK_RF_ATS_MAX];
        s32 atsLen = 0;
        // Each step runs only if the one before succeeded, so r keeps the first error and the
        // report names that one.
        if (r == 0)
            r = locked("sdkRfSearchCard", [&] { return sdkRfSearchCard(0, &type, &uidLen, uid, &infoLen, info); });
        if (r == 0) r = locked("sdkRfCpuReset", [&] { return sdkRfCpuReset(&atsLen, ats); });
        if (r != 0) return report("tap: no card in the field", r);
    }
    u8 balance[6] = {}, result = 0, cvm = 0;
    r = skdEmvQTrans(balance, &result, &cvm);
    // Fetched before the reader is closed, so that it describes the payment's exchanges, and
    // printed further down only if the kernel failed.
    const char* channelFailure = gReader ? reader::failure() : nullptr;
    if (gReader) {
        reader::close();
    } else {
        locked("sdkRfPowerDown", sdkRfPowerDown);
    }
    // r is tested first because the transaction result counts only when the kernel finished. Any
    // result other than approved or online is shown as declined.
    const char* outcome = r != 0                         ? "FAILED"
                          : result == EMV_TRANS_APPROVED ? "APPROVED OFFLINE"
                          : result == EMV_TRANS_ONLINE   ? "ONLINE REQUEST"
                                                         : "DECLINED";
    std::printf("outcome: %s (kernel result %d %s, transaction result %02X)\n", outcome, static_cast<int>(r),
                nalvo_error_text(r), result);
    // x still refers to the kernel's parameters, which started at EMV_KERNEL_ENTRY_POINT; read
    // after the payment, the field shows the kernel that was chosen.
    std::printf("kernel: %u\n", x.ucTransKernalType);
    std::printf("CVM type: %02X %s\n", cvm, cvmText(cvm));
    std::printf("9F27: %s\n", value(0x9F27).c_str());
    std::printf("8A: %s\n", value(0x8A).c_str());
    std::printf("TVR: %s\nTSI: %s\n", value(0x95).c_str(), value(0x9B).c_str());
    std::printf("available offline amount: %s\n", hexOf(balance, 6).c_str());
    // Only a kernel failure gives exit 1. A declined payment is a completed tap and returns kOk,
    // so scripts must read the outcome line to tell them apart.
    if (r != 0) {
        if (channelFailure != nullptr) complain("the card channel: %s", channelFailure);
        complain("skdEmvQTrans: %d %s", static_cast<int>(r), nalvo_error_text(r));
        return kRefused;
    }
    return kOk;
}
}  // namespace tool

namespace {
// Placed after payTap in its own unnamed namespace, because payTap is a member of tool and the
// table entry needs its address.
const bool registeredTap = tool::registerCommand(
    {"tap", "--amount 12.00 [--card PROFILE | --reader NAME|INDEX] [--capk FILE] [--aid AID]... [--trace]",
     "a whole EMV contactless payment, decoded",
     "Runs a whole contactless transaction (skdEmvQTrans) on the card in the field, or on a contactless\n"
     "card in a PC/SC reader, and prints the outcome, the kernel chosen, the CVM type, 9F27, 8A, TVR, TSI\n"
     "and the card's available offline amount.\n"
     "--amount A     amount authorised, in currency units with two decimals\n"
     "--card NAME    puts the simulator's card of profile NAME in the field first (ppse_qpboc, paypass_mchip, ...)\n"
     "--reader R     the card in PC/SC reader R (a name or an index of 'tarvix readers') instead: no terminal\n"
     "--capk FILE    the terminal's CA keys, one a line as for 'tarvix help pay'; default\n"
     "               $TARVIX_SYSROOT/emv-capk, with --reader none\n"
     "--aid AID      a terminal application (repeatable); default A000000333010101 A000000333010102\n"
     "               A0000000041010\n"
     "--trace        every command sent and the status word of its answer\n"
     "Exit 0 when the tap completed (approved, declined or online), 1 when the kernel failed, 2 for a bad\n"
     "command line or CA key file, 3 when no terminal or no reader or card is there.\n",
     tool::payTap});
}  // namespace
