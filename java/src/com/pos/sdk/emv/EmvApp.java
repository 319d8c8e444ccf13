package com.pos.sdk.emv;

/**
 * One terminal application (AID) for {@code sdkEmvAddApp}. String fields marked hex are hexadecimal
 * text packed two digits per byte (an odd last digit is dropped; text beyond the record field is cut);
 * a null String leaves its field zero.
 */
public class EmvApp {
    /** AID (9F06), hex, up to 16 bytes, for example "A0000000031010". */
    public String aid;
    /** Selection indicator (DF01): non-zero allows no partial AID match. */
    public byte selFlag;
    /** Target percentage for random selection (DF17), a percentage. */
    public byte targetPer;
    /** Maximum target percentage for biased random selection (DF16), a percentage. */
    public byte maxTargetPer;
    /** Terminal floor limit (9F1B) in the amount's minor unit, stored as 4 bytes big-endian. */
    public int floorLimit;
    /** Online PIN supported for this application (DF18): non-zero yes. */
    public byte onLinePINFlag;
    /** Threshold value for biased random selection (DF15), in the amount's minor unit. */
    public int threshold;
    /** Terminal action code denial (DF13), hex, 5 bytes. */
    public String tacDenial;
    /** Terminal action code online (DF12), hex, 5 bytes. */
    public String tacOnline;
    /** Terminal action code default (DF11), hex, 5 bytes. */
    public String tacDefault;
    /** Default DDOL (DF14), hex, up to 252 bytes. */
    public String dDOL;
    /** Default TDOL (97), hex, up to 252 bytes. */
    public String tDOL;
    /** Application version number (9F09), hex, 2 bytes. */
    public String version;
    /** Electronic-cash terminal transaction limit (9F7B), hex, 6 bytes BCD. */
    public String ecTTLVal;
    /** Contactless floor limit (DF19), hex, 6 bytes BCD. */
    public String clOfflineLimit;
    /** Contactless transaction limit (DF20), hex, 6 bytes BCD. */
    public String clTransLimit;
    /** Contactless CVM required limit (DF21), hex, 6 bytes BCD. */
    public String clCVMLimit;
    /** Acquirer identifier (9F01) that overrides the terminal's, hex, 6 bytes. */
    public String acquierId;
    /** Merchant category code (9F15) that overrides the terminal's, hex, 2 bytes. */
    public String merchCateCode;
    /** Merchant identifier (9F16) that overrides the terminal's, hex of the text, 15 bytes. */
    public String merchId;
    /** Merchant name that overrides the terminal's, hex of the text, 40 bytes. */
    public String merName;
    /** Terminal identification (9F1C) that overrides the terminal's, hex of the text, 8 bytes. */
    public String termId;
    /** Transaction currency code (5F2A) that overrides the terminal's, hex, 2 bytes. */
    public String transCurrCode;
    /** Transaction currency exponent (5F36) that overrides the terminal's. */
    public byte transCurrExp;
    /** Transaction reference currency code (9F3C) that overrides the terminal's, hex, 2 bytes. */
    public String transRefCode;
    /** Transaction reference currency exponent (9F3D) that overrides the terminal's. */
    public byte transRefExp;
    /** Default UDOL of the mag-stripe flow, hex, up to 240 bytes. */
    public String udol;
    /** Non-zero: mag-stripe mode is supported for this application. */
    public byte magStripeInd;
    /** Mag-stripe application version number, hex, 2 bytes. */
    public String magStripeVer;
    /** Terminal capabilities below the contactless CVM limit, hex, 3 bytes. */
    public String termCapNoCVMReq;
    /** Terminal capabilities at or above the contactless CVM limit, hex, 3 bytes. */
    public String termCapCVMReq;
    /** Additional terminal capabilities for PayPass, hex, 5 bytes. */
    public String payPassAddTermCapa;
    /** Terminal type for PayPass. */
    public byte payPassTermType;
    /** Reserved PayPass data, hex, up to 32 bytes. */
    public String paypassRFU;

    /** The kernel fills objects it returns with this constructor. */
    public EmvApp() {}
}
