/* A first native device program: initialise, read the versions, reset the card in the customer slot,
 * select its payment directory with one APDU, and print one line. Public headers only; linked with
 * -lTarvixJni. Run it against the virtual SP:
 *
 *     tarvix-spsim --sysroot /tmp/term &        (makes /tmp/term a tag-2 terminal, SP on dev/ttyMT1)
 *     TARVIX_SYSROOT=/tmp/term ./tarvix-example-device
 */
#include <stdio.h>

#include "tarvix/errors.h"
#include "tarvix/icc.h"
#include "tarvix/link.h"
#include "tarvix/system.h"

/* Prints "what: CODE text" and gives 1 for a failure, 0 for success. */
static int failed(const char* what, s32 ret) {
    if (ret == 0) return 0;
    fprintf(stderr, "%s: %d %s\n", what, (int)ret, tarvix_error_text(ret));
    return 1;
}

/* Everything that talks to the SP, inside one holding of the process lock. */
static int run(void) {
    /* SELECT 1PAY.SYS.DDF01: the contact payment directory. */
    static const u8 kSelectPse[] = {0x00, 0xA4, 0x04, 0x00, 0x0E, '1', 'P', 'A', 'Y', '.', 'S', 'Y',
                                    'S',  '.',  'D',  'D',  'F',  '0', '1', 0x00};
    u8 sdkVersion[16] = {0};
    static u8 firmware[3088];
    static u8 response[SDK_ICC_RSP_MAX];
    u8 atr[SDK_ICC_ATR_MAX];
    s32 atrLen = 0, responseLen = 0;

    if (failed("sdkSysInit", sdkSysInit())) return 1;
    if (failed("sdkSysReadBaseSDKVer", sdkSysReadBaseSDKVer(sdkVersion))) return 1;
    if (failed("sdkSysFirmwareVer", sdkSysFirmwareVer(firmware))) return 1;
    /* Reset powers the card on too; sdkIccPowerOn first is not needed. */
    if (failed("sdkIccReset", sdkIccReset(0, &atrLen, atr))) return 1;
    if (failed("sdkIccExchangeAPDU",
               sdkIccExchangeAPDU(0, kSelectPse, (u32)sizeof kSelectPse, response, &responseLen))) {
        sdkIccPowerDown(0);
        return 1;
    }
    sdkIccPowerDown(0);
    if (responseLen < 2) return failed("sdkIccExchangeAPDU", SDK_RECVERR);
    printf("library %s, firmware %s, ATR of %d bytes, SELECT 1PAY.SYS.DDF01: SW %02X %02X, %d bytes\n",
           (const char*)sdkVersion, (const char*)firmware, (int)atrLen, response[responseLen - 2],
           response[responseLen - 1], (int)(responseLen - 2));
    return 0;
}

int main(void) {
    int rc;
    /* Another process may be using the SP: wait for it (up to about 10 s, then SDK_LOCKTIMEOUT). */
    if (failed("sdkProcessLock", sdkProcessLock())) return 1;
    rc = run();
    sdkProcessUnlock();
    return rc;
}
