// "tarvix pay": a whole contact transaction through the kernel, the device library and the card in the
// customer slot, answered online by the simulator's issuer; the outcome decoded for the developer.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ca_keys.h"
#include "card_reader.h"
#include "connection.h"
#include "data/dict_rows.h"
#include "emv_terminal.h"
#include "hosts/emv_callbacks.h"
#include "hosts/pin_block.h"
#include "line.h"
#include "nalvo/crypto.h"
#include "nalvo/emv_cmd.h"
#include "nalvo/emv_param.h"
#include "nalvo/emv_store.h"
#include "nalvo/emv_tlv.h"
#include "nalvo/emv_trans.h"
#include "nalvo/errors.h"
#include "pay_tap.h"
#include "report.h"
#include "simcards/issuer.h"
#include "simulator.h"
#include "table.h"
#include "tarvix/icc.h"
#include "tarvix/prn.h"
#include "terminal_apps.h"

namespace {
using namespace tool::emv;
using tool::Args;
using tool::Command;
using tool::kOk;
using tool::kRefused;
using tool::kUsage;
using tool::Line;
namespace iss = simcards::issuer;
using simcards::Bytes;

// ---- the cardholder, the host and the trace ---------------------------------------------
struct Session {
    std::string pin;
    std::string online = "approve";
    std::string script;
    bool trace = false;
    bool reader = false;  // the card is in a PC/SC reader: no PIN pad, no SP
    // Counts the entries asked for with a nonzero kind, so that inputPin supplies the PIN for the
    // first of them only.
    int pinEntries = 0;
};
// The kernel callbacks are plain functions without a context argument, so they reach the command's
// options through this global. pay resets it at the start of each run.
Session gSession;

s32 inputPin(u8 kind, const u8* challenge, const void* key, u8* out) {
    // An online PIN is enciphered by a PIN pad; beside a PC/SC reader there is none.
    if (kind == 0 && gSession.reader) return EMV_NO_PINPAD;
    if (gSession.pin.empty()) return EMV_PIN_BYPASS;
    // One entry per VERIFY: a wrong PIN is not entered again and again.
    if (kind != 0 && gSession.pinEntries++ > 0) return EMV_PIN_BYPASS;
    return hosts::pinData(kind, gSession.pin, challenge, key, GetRand, out) ? 0 : -99;
}

// The dictionary's row names (the first row of a tag, as the kernel finds it).
struct TagName {
    u32 tag;
    const char* name;
};
// Expanded from the dictionary's row macro, so names and tags follow the dictionary without a
// second list. The macro drops the columns after the tag.
const TagName kTagNames[] = {
#define PAY_TAG_NAME(idx, name, tag, ...) {tag, #name},
    EMV_DICT_ROWS(PAY_TAG_NAME)
#undef PAY_TAG_NAME
};

// A linear search in which the first row wins when a tag occurs more than once. An unknown tag
// gives an empty string, so printTlv shows the bare number.
const char* tagName(u32 tag) {
    for (const TagName& t : kTagNames) {
        if (t.tag == tag) return t.name;
    }
    return "";
}

// Bytes are separated by single spaces, with none in front. The buffer holds exactly a space, two
// digits and the terminator.
std::string hexOf(const u8* p, std::size_t n) {
    std::string s;
    char b[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
        s += b;
    }
    return s;
}

// The log rules: PANs show the first 6 and last 4 digits, names and track 1 nothing.
std::string masked(u32 tag, const u8* v, std::size_t n) {
    if (tag == 0x5F20 || tag == 0x9F0B || tag == 0x56 || tag == 0x9F1F) return "**";
    // These tags carry a card number, alone or at the start of track 2 data. Other values are
    // shown in full.
    if (tag != 0x5A && tag != 0x57 && tag != 0x9F6B) return hexOf(v, n);
    std::string digits;
    for (std::size_t i = 0; i < n; ++i) {
        static const char kHex[] = "0123456789ABCDEF";
        digits += kHex[v[i] >> 4];
        digits += kHex[v[i] & 0x0F];
    }
    // In track 2 data a D nibble separates the PAN from what follows. Tag 5A has none, so find
    // returns npos and substr takes the whole value.
    const std::size_t sep = digits.find('D');
    std::string pan = digits.substr(0, sep);
    while (!pan.empty() && pan.back() == 'F') pan.pop_back();
    // The loop stars the digits from index 6 up to the last four: 1234567890123456 becomes
    // 123456******3456. The test is written i + 4 < size because size - 4 would wrap on a short
    // value.
    for (std::size_t i = 6; i + 4 < pan.size(); ++i) pan[i] = '*';
    return pan + (sep == std::string::npos ? "" : " D****");
}

// One TLV list decoded, nested templates indented.
void printTlv(const u8* p, std::size_t n, int depth) {
    std::size_t at = 0;
    while (at < n) {
        // 00 and FF between objects are padding, not tags, and are stepped over one byte at a
        // time.
        if (p[at] == 0x00 || p[at] == 0xFF) {
            ++at;
            continue;
        }
        // The parser works on a zero-filled copy of up to 8 bytes, so a list that ends within a
        // tag or length does not make it read past the end of the data.
        u8 head[8] = {};
        std::memcpy(head, p + at, n - at < 8 ? n - at : 8);
        u32 tag = 0, len = 0;
        const u8* v = sdkEmvSeparateTLV(head, &tag, &len);
        // The distance from head to the value is the size of tag and length together. For 9F 27 01
        // 80 it is 3.
        const std::size_t hl = v == nullptr ? 0 : static_cast<std::size_t>(v - head);
        // An object that claims more bytes than are left stops this list with a note. at is below
        // n here, so n - at cannot wrap.
        if (v == nullptr || hl + len > n - at) {
            std::printf("%*s(undecoded %zu bytes)\n", 4 + 2 * depth, "", n - at);
            return;
        }
        // Bit 20 of the first tag byte marks a constructed object, whose value is itself a TLV
        // list and is printed by recursion, two columns further in.
        const bool constructed = (head[0] & 0x20) != 0;
        std::printf("%*s%X %s", 4 + 2 * depth, "", tag, tagName(tag));
        if (constructed) {
            std::printf("\n");
            printTlv(p + at + hl, len, depth + 1);
        } else {
            std::printf(" = %s\n", masked(tag, p + at + hl, len).c_str());
        }
        at += hl + len;
    }
}

s32 tracedExchange(const u8* cmd, u32 cmdLen, u8* rsp, u32* rspLen) {
    const s32 r =
        gSession.reader ? tool::reader::exchange(cmd, cmdLen, rsp, rspLen) : ExchangeApdu(cmd, cmdLen, rsp, rspLen);
    if (!gSession.trace) return r;
    const bool secret = cmdLen >= 2 && (cmd[1] == 0x20 || cmd[1] == 0x24);
    std::printf(">> %s%s\n", hexOf(cmd, cmdLen < 5 ? cmdLen : 5).c_str(),
                cmdLen > 5 ? (secret ? " **" : (" " + hexOf(cmd + 5, cmdLen - 5)).c_str()) : "");
    if (r != 0 || *rspLen < 2) {
        std::printf("<< (no answer)\n");
        return r;
    }
    std::printf("<< SW %02X %02X\n", rsp[*rspLen - 2], rsp[*rspLen - 1]);
    if (cmdLen >= 2 && cmd[1] != 0xB0) printTlv(rsp, *rspLen - 2, 0);
    return r;
}

// n starts at 0, so a tag for which the kernel sets no length gives an empty result. Callers test
// for emptiness or size before they index.
Bytes value(u32 tag) {
    u8 v[EMV_TLV_VALUE_MAX];
    s32 n = 0;
    sdkEmvGetTLVData(tag, v, &n);
    return Bytes(v, v + n);
}

// Agrees at once, since nobody is there to ask.
s32 confirm(const char*) { return 0; }

// Plays the acquirer: collects the card's data from the kernel, lets the simulated issuer
// authorise it and hands the answer back to the kernel. pay installs it as the online step of the
// transaction host.
s32 online() {
    // A negative result stands for a host that cannot be reached; no request is built.
    if (gSession.online == "unreachable") return -1;
    iss::Host host;
    host.imk = simcards::hex(iss::kTestImk);
    // Whatever is neither decline nor referral approves. pay has already refused unknown words and
    // sent "unreachable" out above.
    host.decision = gSession.online == "decline"    ? iss::Decision::Decline
                    : gSession.online == "referral" ? iss::Decision::Referral
                                                    : iss::Decision::Approve;
    // Each script is an issuer script template 72, the kind a card receives after the final
    // GENERATE AC. At most one of the three is added per run.
    if (gSession.script == "unblock") host.scripts.push_back({0x72, 0x11, {iss::pinUnblock()}});
    if (gSession.script == "balance") host.scripts.push_back({0x72, 0x12, {iss::putEcBalance("000000050000")}});
    if (gSession.script == "block") host.scripts.push_back({0x72, 0x13, {iss::applicationBlock()}});
    iss::Request r;
    const Bytes pan = value(0x5A);
    for (u8 b : pan) {
        static const char kHex[] = "0123456789ABCDEF";
        // Each BCD byte gives two digits. An odd-length PAN is padded with F, which the loop below
        // removes so that the issuer sees the plain number.
        r.pan += kHex[b >> 4];
        r.pan += kHex[b & 0x0F];
    }
    while (!r.pan.empty() && r.pan.back() == 'F') r.pan.pop_back();
    const Bytes psn = value(0x5F34);
    // A card without a sequence number is treated as number 00.
    r.psn = psn.empty() ? "00" : hexOf(psn.data(), 1);
    const Bytes atc = value(0x9F36);
    // The counter is big-endian: 00 1A gives 26. A missing or odd-sized value counts as 0.
    r.atc = atc.size() == 2 ? static_cast<std::uint16_t>(atc[0] << 8 | atc[1]) : 0;
    r.arqc = value(0x9F26);
    // Tag 8C is the card's list of what goes into the first GENERATE AC. Filling it again through
    // value gives the issuer the data it needs to recompute the cryptogram.
    r.cdol1Data = iss::dolData(value(0x8C), value);
    const iss::Answer a = host.authorise(r);
    std::printf("issuer: ARQC %s, answer %s\n", a.arqcValid ? "verified" : "NOT verified", a.code.c_str());
    return sdkEmvSeparateOnlineResp(a.code.c_str(), a.tlv.data(), static_cast<u32>(a.tlv.size()));
}

s32 referral() { return 64; }

// ---- decoding -------------------------------------------------------------------------------
struct Bit {
    // byte counts from 0 and indexes the value directly; decode adds 1 when printing, as EMV
    // numbers the bytes from 1. {3, 0x80} appears as "byte 4 bit 80".
    u8 byte, mask;
    const char* meaning;
};
const Bit kTvr[] = {
    {0, 0x80, "offline data authentication not performed"},
    {0, 0x40, "SDA failed"},
    {0, 0x20, "ICC data missing"},
    {0, 0x10, "card on the exception file"},
    {0, 0x08, "DDA failed"},
    {0, 0x04, "CDA failed"},
    {0, 0x02, "SDA selected"},
    {1, 0x80, "different application versions"},
    {1, 0x40, "expired application"},
    {1, 0x20, "application not yet effective"},
    {1, 0x10, "requested service not allowed"},
    {1, 0x08, "new card"},
    {2, 0x80, "cardholder verification not successful"},
    {2, 0x40, "unrecognised CVM"},
    {2, 0x20, "PIN try limit exceeded"},
    {2, 0x10, "PIN pad not present or not working"},
    {2, 0x08, "PIN not entered"},
    {2, 0x04, "online PIN entered"},
    {3, 0x80, "floor limit exceeded"},
    {3, 0x40, "lower consecutive offline limit exceeded"},
    {3, 0x20, "upper consecutive offline limit exceeded"},
    {3, 0x10, "selected randomly for online processing"},
    {3, 0x08, "merchant forced online"},
    {4, 0x80, "default TDOL used"},
    {4, 0x40, "issuer authentication failed"},
    {4, 0x20, "script failed before the final GENERATE AC"},
    {4, 0x10, "script failed after the final GENERATE AC"},
};
const Bit kTsi[] = {
    {0, 0x80, "offline data authentication performed"}, {0, 0x40, "cardholder verification performed"},
    {0, 0x20, "card risk management performed"},        {0, 0x10, "issuer authentication performed"},
    {0, 0x08, "terminal risk management performed"},    {0, 0x04, "script processing performed"},
};

// N is deduced from the table, so TVR and TSI share this code without passing a length. A value
// that is absent or too short prints its title line and skips the bits beyond its end.
template <std::size_t N>
void decode(const char* name, const Bytes& v, const Bit (&bits)[N]) {
    std::printf("%s: %s\n", name, hexOf(v.data(), v.size()).c_str());
    for (const Bit& b : bits) {
        if (b.byte < v.size() && (v[b.byte] & b.mask) != 0)
            std::printf("  byte %u bit %02X  %s\n", b.byte + 1, b.mask, b.meaning);
    }
}

const char* cvmName(u8 code) {
    // The mask drops the top two bits, one of which says whether to go on to the next rule after a
    // failure. Code 41 is thus named like 01, and 5E like 1E.
    switch (code & 0x3F) {
        case 0x00:
            return "fail CVM processing";
        case 0x01:
            return "plaintext PIN verified by the card";
        case 0x02:
            return "enciphered PIN verified online";
        case 0x03:
            return "plaintext PIN by the card and signature";
        case 0x04:
            return "enciphered PIN verified by the card";
        case 0x05:
            return "enciphered PIN by the card and signature";
        case 0x1E:
            return "signature";
        case 0x1F:
            return "no CVM required";
        case 0x20:
            return "cardholder ID";
        case 0x3F:
            return "no CVM performed";
        default:
            return "unknown";
    }
}

const char* cryptogram(u8 cid) {
    // The cryptogram type is in the top two bits; the lower ones carry other information and are
    // ignored.
    switch (cid & 0xC0) {
        case 0x00:
            return "AAC (declined)";
        case 0x40:
            return "TC (approved)";
        case 0x80:
            return "ARQC (online)";
        default:
            return "reserved";
    }
}

// 12.00 -> 000000001200.
bool amountOf(const std::string& text, u8* bcd) {
    std::string digits;
    std::size_t dot = text.find('.');
    // Without a dot the text is whole units, so "12" means 12.00. With one, exactly two decimals
    // must follow: "12.5" is refused.
    std::string whole = text.substr(0, dot), cents = dot == std::string::npos ? "00" : text.substr(dot + 1);
    if (whole.empty() || cents.size() != 2) return false;
    digits = whole + cents;
    // The EMV amount field holds 12 digits, the last two being the decimals.
    if (digits.size() > 12) return false;
    for (char c : digits) {
        // Also catches signs and a second dot, as in "1.2.", whose decimals have the right length.
        if (c < '0' || c > '9') return false;
    }
    digits = std::string(12 - digits.size(), '0') + digits;
    // Two digits per byte, high half first: 000000001200 is stored as 00 00 00 00 12 00. bcd is
    // written only here, so a refused text leaves it untouched.
    for (int i = 0; i < 6; ++i) bcd[i] = static_cast<u8>(((digits[2 * i] - '0') << 4) | (digits[2 * i + 1] - '0'));
    return true;
}

// pan must arrive masked, because it is printed as given. The signature line has text only when
// the card settled on signature, and empty lines are skipped.
void receipt(const char* outcome, const std::string& pan, const std::string& amount, const Bytes& tvr,
             const Bytes& cvr) {
    const std::vector<std::string> lines = {"TARVIX TEST MERCHANT",
                                            "SALE",
                                            "CARD " + pan,
                                            "AMOUNT " + amount,
                                            std::string("RESULT ") + outcome,
                                            "TVR " + hexOf(tvr.data(), tvr.size()),
                                            "CVM " + std::string(cvr.empty() ? "" : cvmName(cvr[0])),
                                            (!cvr.empty() && (cvr[0] & 0x3F) == 0x1E) ? "SIGNATURE ____________" : ""};
    for (const auto& l : lines) {
        if (!l.empty()) tool::locked("sdkPrnStr", [&] { return sdkPrnStr(l.c_str()); });
    }
    tool::locked("sdkPrnPaperForward", [] { return sdkPrnPaperForward(64); });
}

int pay(const Command& self, const Args& args) {
    // A tap takes the same arguments but runs through the field and the contactless kernel.
    for (const auto& a : args) {
        if (a == "--tap") return tool::payTap(self, args);
    }
    Line line(self, args);
    std::string amount, cashback, card, capk, reader;
    gSession = Session{};
    bool receiptWanted = false;
    std::vector<Aid> aids;
    if (!line.option("--amount", amount) || !line.option("--cashback", cashback) ||
        !line.option("--pin", gSession.pin) || !line.option("--card", card) ||
        !line.option("--online", gSession.online) || !line.option("--script", gSession.script) ||
        !line.option("--capk", capk) || !line.option("--reader", reader) || !readAids(line, kPaymentAids, aids) ||
        !line.flag("--trace", gSession.trace) || !line.flag("--receipt", receiptWanted) || !line.positional(0, 0))
        return kUsage;
    gSession.reader = !reader.empty();
    if (gSession.reader && !card.empty())
        return line.refuse("--card puts a card in the terminal, not in --reader"), kUsage;
    if (gSession.reader && receiptWanted) return line.refuse("--receipt needs the terminal's printer"), kUsage;
    EmvTransParam& x = *sdkEmvGetTransParam();
    std::memset(&x, 0, sizeof x);
    if (amount.empty() || !amountOf(amount, x.ucAmountAuth)) return line.refuse("--amount: money as 12.00"), kUsage;
    if (!cashback.empty() && !amountOf(cashback, x.ucAmountOther))
        return line.refuse("--cashback: money as 1.00"), kUsage;
    if (gSession.online != "approve" && gSession.online != "decline" && gSession.online != "referral" &&
        gSession.online != "unreachable")
        return line.refuse("--online: approve, decline, referral or unreachable"), kUsage;
    if (!gSession.script.empty() && gSession.script != "unblock" && gSession.script != "balance" &&
        gSession.script != "block")
        return line.refuse("--script: unblock, balance or block"), kUsage;
    for (char c : gSession.pin) {
        if (c < '0' || c > '9' || gSession.pin.size() < 4 || gSession.pin.size() > 12)
            return line.refuse("--pin: 4 to 12 digits"), kUsage;
    }
    x.ucTransType = cashback.empty() ? 0x00 : 0x09;
    std::memcpy(x.ucTransDate, "\x25\x12\x21", 3);
    std::memcpy(x.ucTransTime, "\x12\x00\x00", 3);
    std::memcpy(x.ucTransNo, "\x00\x00\x00\x01", 4);
    if (!gSession.reader) {
        if (int e = tool::connect(); e != kOk) return e;
        if (!card.empty()) {
            if (int e = tool::simPlaceCard("pay --card", 0, "emv-pay:" + card); e != kOk) return e;
        }
    }
    DeleteAppListRecFile();
    for (const Aid& aid : aids) {
        EmvAppListRec app{};
        std::memcpy(app.ucAID, aid.data(), aid.size());
        app.ucAIDLen = static_cast<u8>(aid.size());
        app.bSelectIndicator = 1;
        app.ucDdol[0] = 3;
        std::memcpy(app.ucDdol + 1, "\x9F\x37\x04", 3);
        std::memcpy(app.ucAppVer, "\x00\x8C", 2);
        std::memcpy(app.ucTermFloor, "\x00\x00\x03\xE8", 4);  // 10.00
        app.ucOnlinePINFlag = 1;
        SaveAppListRecFile(&app);
    }
    // Beside a reader there is no simulator leaving its cards' keys: only --capk gives keys.
    if (gSession.reader && capk.empty()) {
        DeleteCapkRecFile();
        tool::complain("no CA keys (--capk FILE gives them): offline data authentication will fail");
    } else if (int e = loadCapkFile(capk.empty() ? defaultCapkPath() : capk, !capk.empty()); e != kOk) {
        return e;
    }
    EmvTermParam& t = *sdkEmvGetTermParam();
    std::memset(&t, 0, sizeof t);
    std::memcpy(t.ucTerminalCountry, "\x01\x56", 2);
    t.ucTermType = 0x22;
    std::memcpy(t.ucTermCapa, "\xE0\xF8\xC8", 3);
    std::memcpy(t.ucTranCurrCode, "\x01\x56", 2);
    t.ucTranCurrExp = 2;
    EmvCallback cb = hosts::emvCallbacks();
    cb.EmvCbExchangeApdu = tracedExchange;
    cb.EmvCbInputPIN = inputPin;
    cb.EmvCbReferProc = referral;
    cb.EmvCbGetCapkNum = capkCount;
    sdkEmvSetCallBackFunc(&cb);
    const EmvTransHost host{confirm, online};
    sdkEmvSetTransHost(&host);
    if (int e = tool::openContactCard(reader); e != kOk) return e;
    s32 r = 0;
    u8 ec = 0, balance[6] = {}, result = 0;
    // The host steps call back into the device library, so the whole transaction runs outside the lock.
    r = EmvTrans(&ec, balance, &result);
    const char* channelFailure = gSession.reader ? tool::reader::failure() : nullptr;
    if (gSession.reader) {
        tool::reader::close();
    } else {
        tool::locked("icc off", [] { return sdkIccPowerDown(0); });
    }
    gSession.pin.assign(gSession.pin.size(), '0');
    const Bytes cid = value(0x9F27), arc = value(0x8A), tvr = value(0x95), tsi = value(0x9B), cvr = value(0x9F34);
    const char* outcome = r != 0 ? "FAILED" : result == EMV_TRANS_APPROVED ? "APPROVED" : "DECLINED";
    std::printf("outcome: %s (kernel result %d %s, transaction result %02X)\n", outcome, static_cast<int>(r),
                nalvo_error_text(r), result);
    if (!cid.empty()) std::printf("9F27 cryptogram information: %02X %s\n", cid[0], cryptogram(cid[0]));
    if (arc.size() == 2 && arc[0] >= 0x20) std::printf("8A authorisation response code: \"%c%c\"\n", arc[0], arc[1]);
    decode("TVR", tvr, kTvr);
    decode("TSI", tsi, kTsi);
    if (cvr.size() == 3) {
        static const char* const kResult[] = {"unknown", "failed", "successful"};
        std::printf("CVM performed: %s (9F34 %s, condition %02X, result %s)\n", cvmName(cvr[0]),
                    hexOf(cvr.data(), 3).c_str(), cvr[1], cvr[2] <= 2 ? kResult[cvr[2]] : "?");
    }
    u8 df31[EMV_SCRIPT_RESULT_MAX];
    u32 n = 0;
    sdkEmvGetScriptResult(df31, &n);
    for (u32 i = 0; i + 5 <= n; i += 5) {
        static const char* const kStatus[] = {"not performed", "failed", "successful"};
        const u8 s = df31[i] >> 4;
        std::printf("issuer script %s: %s (command %u)\n", hexOf(df31 + i + 1, 4).c_str(), s <= 2 ? kStatus[s] : "?",
                    df31[i] & 0x0F);
    }
    if (ec != 0) std::printf("EC balance: %s\n", hexOf(balance, 6).c_str());
    if (receiptWanted) {
        const Bytes pan = value(0x5A);
        receipt(outcome, masked(0x5A, pan.data(), pan.size()), amount, tvr, cvr);
    }
    if (r != 0) {
        if (channelFailure != nullptr) tool::complain("the card channel: %s", channelFailure);
        tool::complain("EmvTrans: %d %s", static_cast<int>(r), nalvo_error_text(r));
        return kRefused;
    }
    return kOk;
}

const bool registeredPay = tool::registerCommand(
    {"pay",
     "--amount 12.00 [--cashback 1.00] [--pin 1234] [--card PROFILE | --reader NAME|INDEX] "
     "[--online approve|decline|referral|unreachable] [--script unblock|balance|block] [--capk FILE] [--aid AID]... "
     "[--trace] [--receipt] [--tap]",
     "a whole EMV contact payment, decoded",
     "Runs a whole contact transaction (EmvTrans) on the card in the customer slot, or in a PC/SC reader,\n"
     "and prints the outcome, 9F27, 8A, TVR and TSI bit by bit, the CVM performed and the issuer script results.\n"
     "--amount A     amount authorised, in currency units with two decimals\n"
     "--cashback A   amount other (a purchase with cashback)\n"
     "--pin DIGITS   what the cardholder enters (once); without it PIN entry is bypassed\n"
     "--card NAME    puts the simulator's card of profile NAME in slot 0 first (pay_offline, pay_online, ...)\n"
     "--reader R     the card in PC/SC reader R (a name or an index of 'tarvix readers') instead: no\n"
     "               terminal, no simulator; there is no PIN pad, so --pin serves offline PIN only and an\n"
     "               online PIN is answered as \"no PIN pad\"\n"
     "--online X     the simulator's issuer: approve (default), decline, referral, or unreachable (it\n"
     "               verifies the ARQCs of the simulator's cards only)\n"
     "--script S     the issuer adds a 72 script: unblock (PIN), balance (PUT DATA 9F79), block\n"
     "--capk FILE    the terminal's CA keys, one a line: RID | index | modulus | exponent [| checksum]\n"
     "               in hex (the checksum, SHA-1 of the rest, is computed when left out; blank lines and\n"
     "               lines starting with # are skipped); a malformed line is named with its number (exit 2).\n"
     "               Default $TARVIX_SYSROOT/emv-capk, where the simulator's cards leave theirs; with\n"
     "               --reader, none. Without the card's key the payment still runs and offline data\n"
     "               authentication fails (TVR byte 1)\n"
     "--aid AID      a terminal application (repeatable); default A0000000031010 A0000000032010\n"
     "               A0000000041010 A0000000043060 A00000002501 A0000000651010 A0000001523010\n"
     "               A000000333010101 A000000333010102\n"
     "--trace        every APDU with its answer's objects by dictionary name (PANs masked, PIN data hidden)\n"
     "--receipt      prints a receipt on the printer\n"
     "--tap          a contactless payment on the card in the field instead (as \"tarvix tap\")\n"
     "Exit 0 when the transaction completed (approved or declined), 1 when the kernel failed (a card pulled\n"
     "out is named), 2 for a bad command line or CA key file, 3 when no terminal or no reader or card is there.\n",
     pay});
}  // namespace
