/* A first native payment: the kernel initialised with EmvCoreInit, one application and the CA key of the
 * simulator's card loaded as host TLV lists, the callbacks a native host must answer itself, one contact
 * transaction through EmvTrans, and its result, TVR and TSI. Public headers only; linked with
 * -lNalvoJni -lTarvixJni. Run it against the virtual SP with a payment card in the slot:
 *
 *     TARVIX_SIM_CARDS=slot0=emv-pay:pay_offline tarvix-spsim --sysroot /tmp/term &
 *     TARVIX_SYSROOT=/tmp/term ./tarvix-example-pay 8.00
 *
 * The card asks for its offline PIN; this terminal answers 1234. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "nalvo/emv_defaults.h"
#include "nalvo/emv_host.h"
#include "nalvo/emv_store.h"
#include "nalvo/emv_trans.h"
#include "nalvo/errors.h"
#include "tarvix/icc.h"
#include "tarvix/link.h"
#include "tarvix/system.h"

/* ---- host TLV lists -------------------------------------------------------------------- */
typedef struct {
    u8 data[EMV_PARAM_LIST_MAX];
    u32 len;
} TlvList;

/* Appends one object (tags of one to three bytes, values up to 255 bytes). */
static void put(TlvList* l, u32 tag, const u8* value, u32 len) {
    if (tag > 0xFFFF) l->data[l->len++] = (u8)(tag >> 16);
    if (tag > 0xFF) l->data[l->len++] = (u8)(tag >> 8);
    l->data[l->len++] = (u8)tag;
    if (len > 0x7F) l->data[l->len++] = 0x81;
    l->data[l->len++] = (u8)len;
    memcpy(l->data + l->len, value, len);
    l->len += len;
}

/* Hexadecimal text (other characters skipped) into at most max bytes; the count, or -1. */
static int hexBytes(const char* text, u8* out, int max) {
    int n = 0, high = -1;
    for (; *text != '\0'; ++text) {
        int v = *text >= '0' && *text <= '9'   ? *text - '0'
                : *text >= 'A' && *text <= 'F' ? *text - 'A' + 10
                : *text >= 'a' && *text <= 'f' ? *text - 'a' + 10
                                               : -1;
        if (v < 0) continue;
        if (high < 0) {
            high = v;
            continue;
        }
        if (n == max) return -1;
        out[n++] = (u8)(high << 4 | v);
        high = -1;
    }
    return n;
}

/* The simulator's CA key file, $TARVIX_SYSROOT/emv-capk: one line "RID | index | modulus | exponent |
 * checksum", each field hexadecimal, as an acquirer hands a terminal its keys. Loaded with
 * UpdateCapkParam, whose DF05 is eight ASCII digits YYYYMMDD. */
static s32 loadCaKey(void) {
    static char line[1024];
    char* field[5];
    u8 bytes[5][248];
    int len[5], i;
    const char* root = getenv("TARVIX_SYSROOT");
    char path[512];
    FILE* f;
    TlvList l = {{0}, 0};
    static const u8 kSha1 = 0x01, kRsa = 0x01;
    static const u8 kExpiry[8] = {'2', '0', '4', '9', '1', '2', '3', '1'};

    snprintf(path, sizeof path, "%s/emv-capk", root != NULL ? root : ".");
    f = fopen(path, "r");
    if (f == NULL || fgets(line, sizeof line, f) == NULL) {
        if (f != NULL) fclose(f);
        fprintf(stderr, "no CA key in %s (start the simulator with an emv-pay card)\n", path);
        return EMV_NO_PARAM;
    }
    fclose(f);
    field[0] = strtok(line, "|");
    for (i = 1; i < 5; ++i) field[i] = field[i - 1] != NULL ? strtok(NULL, "|") : NULL;
    for (i = 0; i < 5; ++i) {
        len[i] = field[i] != NULL ? hexBytes(field[i], bytes[i], (int)sizeof bytes[i]) : -1;
        if (len[i] <= 0) return EMV_PARAM_FORMAT_ERR;
    }
    put(&l, 0x9F06, bytes[0], (u32)len[0]);
    put(&l, 0x9F22, bytes[1], (u32)len[1]);
    put(&l, 0xDF06, &kSha1, 1);
    put(&l, 0xDF07, &kRsa, 1);
    put(&l, 0xDF02, bytes[2], (u32)len[2]);
    put(&l, 0xDF04, bytes[3], (u32)len[3]);
    put(&l, 0xDF05, kExpiry, 8);
    put(&l, 0xDF03, bytes[4], (u32)len[4]);
    return UpdateCapkParam(l.data, l.len);
}

/* One application: the AID, exact match only, version 008C, the DDOL, a floor limit of 10.00 (binary). */
static s32 loadApplication(void) {
    static const u8 kAid[] = {0xA0, 0x00, 0x00, 0x00, 0x03, 0x10, 0x10};
    static const u8 kExact = 1, kOnlinePin = 1;
    static const u8 kVersion[] = {0x00, 0x8C};
    static const u8 kDdol[] = {0x9F, 0x37, 0x04};
    static const u8 kFloor[] = {0x00, 0x00, 0x03, 0xE8};
    TlvList l = {{0}, 0};
    put(&l, 0x9F06, kAid, sizeof kAid);
    put(&l, 0xDF01, &kExact, 1);
    put(&l, 0x9F09, kVersion, sizeof kVersion);
    put(&l, 0xDF14, kDdol, sizeof kDdol);
    put(&l, 0x9F1B, kFloor, sizeof kFloor);
    put(&l, 0xDF18, &kOnlinePin, 1);
    return UpdateAidParam(l.data, l.len);
}

/* ---- the callbacks a native host answers ------------------------------------------------ */
static s32 firstApplication(s32 siLanguage, const char* const* ppcAppNames, s32 siNum) {
    (void)siLanguage;
    printf("application: %s (1 of %d)\n", siNum > 0 ? ppcAppNames[0] : "?", (int)siNum);
    return 0;
}

/* Offline plaintext PIN (kind 1): the ISO 9564 format 2 block the card verifies. This terminal has no
 * PIN pad for an online PIN (kind 0) or the ICC key encipherment (kind 2). */
static s32 pin1234(u8 ucKind, const u8* pucChallenge, const void* pvIccPinKey, u8* pucPinData) {
    static const u8 kBlock[8] = {0x24, 0x12, 0x34, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    (void)pucChallenge;
    (void)pvIccPinKey;
    if (ucKind != 1) return EMV_NO_PINPAD;
    memcpy(pucPinData, kBlock, sizeof kBlock);
    return 0;
}

/* No cardholder ID check at this terminal. */
static s32 noIdCheck(void) { return EMV_DATA_ERR; }

static s32 confirmCard(const char* pcPan) {
    size_t n = strlen(pcPan);
    printf("card %.6s...%s\n", pcPan, n > 10 ? pcPan + n - 4 : "");
    return 0;
}

/* No acquirer behind this terminal: any non-zero answer means "unable to go online". */
static s32 noHost(void) { return EMV_EXCHANGE_ERR; }

/* ---- the payment ------------------------------------------------------------------------- */
static u8 bcd(int v) { return (u8)((v / 10) << 4 | (v % 10)); }

/* "12.00" (digits, a point, two digits) into 12 BCD digits; 0 for another text. */
static int amountOf(const char* text, u8* out) {
    char digits[13] = "000000000000";
    size_t n = strlen(text), i, at = 12;
    if (n < 4 || n > 13 || text[n - 3] != '.') return 0;
    for (i = n; i-- > 0;) {
        if (i == n - 3) continue;
        if (text[i] < '0' || text[i] > '9') return 0;
        digits[--at] = text[i];
    }
    for (i = 0; i < 6; ++i) out[i] = (u8)((digits[2 * i] - '0') << 4 | (digits[2 * i + 1] - '0'));
    return 1;
}

/* Prints "what: CODE text" and gives 1. */
static int failed(const char* what, s32 ret, const char* text) {
    fprintf(stderr, "%s: %d %s\n", what, (int)ret, text);
    return 1;
}

static void printHex(const char* name, const u8* v, int n) {
    int i;
    printf("%s ", name);
    for (i = 0; i < n; ++i) printf("%02X", v[i]);
}

int main(int argc, char** argv) {
    EmvCallback table;
    const EmvTransHost host = {confirmCard, noHost};
    EmvTermParam* term = sdkEmvGetTermParam();
    EmvTransParam* trans = sdkEmvGetTransParam();
    u8 atr[SDK_ICC_ATR_MAX], tvr[5], tsi[2], balance[6], ecFlag = 0, result = 0;
    s32 atrLen = 0, ret;
    time_t now = time(NULL);
    const struct tm* t = localtime(&now);

    /* Initialisation reaches the SP (sdkSysInit), so it runs under the process lock. EmvCoreInit returns
     * nothing: checkDevice says whether the device library initialised and the defaults are in place. */
    if ((ret = sdkProcessLock()) != 0) return failed("sdkProcessLock", ret, tarvix_error_text(ret));
    EmvCoreInit();
    sdkProcessUnlock();
    if (!checkDevice()) return failed("EmvCoreInit", 0, "the device did not initialise (see sdkSysInit)");

    memset(term, 0, sizeof *term);
    memcpy(term->ucTerminalCountry, "\x01\x56", 2);
    term->ucTermType = 0x22;
    memcpy(term->ucTermCapa, "\xE0\xF8\xC8", 3);
    memcpy(term->ucTranCurrCode, "\x01\x56", 2);
    term->ucTranCurrExp = 2;

    DeleteAppListRecFile();
    DeleteCapkRecFile();
    if ((ret = loadApplication()) != 0) return failed("UpdateAidParam", ret, nalvo_error_text(ret));
    if ((ret = loadCaKey()) != 0) return failed("UpdateCapkParam", ret, nalvo_error_text(ret));

    /* The defaults EmvCoreInit registered, with the slots that would ask a Java app replaced. */
    EmvGetDefaultCallbacks(&table);
    table.EmvCbSelApp = firstApplication;
    table.EmvCbInputPIN = pin1234;
    table.EmvCbCertVerify = noIdCheck;
    sdkEmvSetCallBackFunc(&table);
    sdkEmvSetTransHost(&host);

    memset(trans, 0, sizeof *trans);
    if (!amountOf(argc > 1 ? argv[1] : "8.00", trans->ucAmountAuth)) {
        fprintf(stderr, "usage: %s [AMOUNT, e.g. 8.00]\n", argv[0]);
        return 2;
    }
    trans->ucTransDate[0] = bcd(t->tm_year % 100);
    trans->ucTransDate[1] = bcd(t->tm_mon + 1);
    trans->ucTransDate[2] = bcd(t->tm_mday);
    trans->ucTransTime[0] = bcd(t->tm_hour);
    trans->ucTransTime[1] = bcd(t->tm_min);
    trans->ucTransTime[2] = bcd(t->tm_sec);
    trans->ucTransNo[3] = 0x01;

    /* EmvTrans starts at SELECT: the card must be reset (powered) first, or selection fails with -1. The
     * transaction itself runs outside the lock: the default exchange takes it for each APDU. */
    if ((ret = sdkProcessLock()) == 0) {
        ret = sdkIccReset(0, &atrLen, atr);
        sdkProcessUnlock();
    }
    if (ret != 0) return failed("sdkIccReset", ret, tarvix_error_text(ret));

    ret = EmvTrans(&ecFlag, balance, &result);
    if (sdkProcessLock() == 0) {
        sdkIccPowerDown(0);
        sdkProcessUnlock();
    }
    sdkEmvGetTVR(tvr);
    sdkEmvGetTSI(tsi);
    printf("EmvTrans: %d %s, result %02X %s, ", (int)ret, nalvo_error_text(ret), result,
           result == EMV_TRANS_APPROVED ? "approved" : result == EMV_TRANS_ONLINE ? "online" : "declined");
    printHex("TVR", tvr, 5);
    printHex(", TSI", tsi, 2);
    printf("\n");
    return ret == 0 && result == EMV_TRANS_APPROVED ? 0 : 1;
}
