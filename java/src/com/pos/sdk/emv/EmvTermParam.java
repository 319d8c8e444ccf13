package com.pos.sdk.emv;

/**
 * The terminal parameters, read from these static fields by {@code sdkEmvCoreInit}. Text fields
 * (ASCII) are cut to their record field less its terminator; hex fields as in {@link EmvApp}.
 */
public final class EmvTermParam {
    private EmvTermParam() {}

    /** IFD serial number (9F1E), ASCII, 8 characters. */
    public static String ifd;
    /** Terminal country code (9F1A), hex. */
    public static String terminalCountry;
    /** Terminal type (9F35). */
    public static byte termType;
    /** Terminal capabilities (9F33), hex, 3 bytes; additional capabilities (9F40), hex, 5 bytes. */
    public static String termCapa;
    public static String addTermCapa;
    /** Merchant name and location (9F4E), ASCII, 40 characters. */
    public static String merchantNameLocation;
    /** Merchant category code (9F15), hex. */
    public static String merchantCode;
    /** Merchant identifier (9F16), ASCII, 15 characters. */
    public static String merchantID;
    /** Acquirer identifier (9F01), hex, 6 bytes. */
    public static String acquirerID;
    /** Terminal identification (9F1C), ASCII, 8 characters. */
    public static String termID;
    public static byte tranRefCurrExp;
    public static String tranRefCurr;
    public static byte tranCurrExp;
    public static String tranCurrCode;
    public static byte hostType;
    public static byte termSMSupportIndicator;
    public static byte termFLmtFlg;
    public static byte rfTxnLmtFlg;
    public static byte rfFLmtFlg;
    public static byte rfCVMLmtFlg;
    public static byte rfStatusCheckFlg;
    public static byte rfZeroAmtNoAllowed;
    /** Contactless reader capabilities (read by the base package only). */
    public static byte ContactlessReaderCapa;
    /** Enhanced contactless reader capabilities, hex, 4 bytes (base package only). */
    public static String EnhancedReaderCapa;
    /** Non-zero: the kernel writes its debug lines. */
    public static byte printfDebugInfo;
    public static byte useFangba;
    public static byte emvTest;
    /** Non-zero: APDUs go to the callbacks' exchange methods instead of the device library. */
    public static byte useCallBackApdu;
    /** Non-zero: contactless APDUs go to the host's NFC channel (base package only). */
    public static byte nativeNfcActive;
    /** Parameter directory, ASCII (up to 127 characters; the lists are kept in memory). */
    public static String emvParamFilePath;
}
