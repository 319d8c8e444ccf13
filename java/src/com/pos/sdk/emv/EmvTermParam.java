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
    /** Terminal capabilities (9F33), hex, 3 bytes, for example "E0F8C8". */
    public static String termCapa;
    /** Additional terminal capabilities (9F40), hex, 5 bytes. */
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
    /** Transaction reference currency exponent (9F3D). */
    public static byte tranRefCurrExp;
    /** Transaction reference currency code (9F3C), hex, 2 bytes. */
    public static String tranRefCurr;
    /** Transaction currency exponent (5F36), for example 2. */
    public static byte tranCurrExp;
    /** Transaction currency code (5F2A), hex, 2 bytes, for example "0156". */
    public static String tranCurrCode;
    /** Host type: 1 makes the selected application's record override the merchant, acquirer, terminal and currency data; 0 keeps the terminal's. */
    public static byte hostType;
    /** Non-zero: the terminal supports the SM algorithms (carried to the card data, not used by the contact flow). */
    public static byte termSMSupportIndicator;
    /** Non-zero: the contactless entry point checks the terminal floor limit. */
    public static byte termFLmtFlg;
    /** Non-zero: the contactless entry point checks the contactless transaction limit. */
    public static byte rfTxnLmtFlg;
    /** Non-zero: the contactless entry point checks the contactless floor limit. */
    public static byte rfFLmtFlg;
    /** Non-zero: the contactless entry point checks the contactless CVM limit. */
    public static byte rfCVMLmtFlg;
    /** Non-zero: contactless status check (an amount of 100 in the minor unit asks the card for an online cryptogram). */
    public static byte rfStatusCheckFlg;
    /** Non-zero: a zero amount is not allowed contactless. */
    public static byte rfZeroAmtNoAllowed;
    /** Contactless reader capabilities (read by the base package only). */
    public static byte ContactlessReaderCapa;
    /** Enhanced contactless reader capabilities, hex, 4 bytes (base package only). */
    public static String EnhancedReaderCapa;
    /** Non-zero: the kernel writes its debug lines. */
    public static byte printfDebugInfo;
    /** Non-zero: the contactless flow keeps the anti-tear record to resume a torn transaction. */
    public static byte useFangba;
    /** Non-zero: certification-test mode (exact exception-file matching and a few test-only behaviours). */
    public static byte emvTest;
    /** Non-zero: APDUs go to the callbacks' exchange methods instead of the device library. */
    public static byte useCallBackApdu;
    /** Non-zero: contactless APDUs go to the host's NFC channel (base package only). */
    public static byte nativeNfcActive;
    /** Parameter directory, ASCII (up to 127 characters; the lists are kept in memory). */
    public static String emvParamFilePath;
}
