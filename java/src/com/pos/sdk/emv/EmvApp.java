package com.pos.sdk.emv;

/**
 * One terminal application (AID) for {@code sdkEmvAddApp}. String fields marked hex are hexadecimal
 * text packed two digits per byte (an odd last digit is dropped; text beyond the record field is cut);
 * a null String leaves its field zero.
 */
public class EmvApp {
    /** AID, hex (up to 16 bytes), for example "A0000000031010". */
    public String aid;
    /** Non-zero: no partial AID match. */
    public byte selFlag;
    public byte targetPer;
    public byte maxTargetPer;
    /** Terminal floor limit in the amount's minor unit, stored as 4 bytes big-endian. */
    public int floorLimit;
    public byte onLinePINFlag;
    /** Threshold for biased random selection. */
    public int threshold;
    /** Terminal action codes, hex, 5 bytes each. */
    public String tacDenial;
    public String tacOnline;
    public String tacDefault;
    /** Default DDOL and TDOL, hex (up to 252 bytes each). */
    public String dDOL;
    public String tDOL;
    /** Application version number, hex, 2 bytes. */
    public String version;
    /** Electronic-cash and contactless limits, hex, 6 bytes BCD each. */
    public String ecTTLVal;
    public String clOfflineLimit;
    public String clTransLimit;
    public String clCVMLimit;
    /** Acquirer, merchant and terminal data that override the terminal parameters, hex. */
    public String acquierId;
    public String merchCateCode;
    public String merchId;
    public String merName;
    public String termId;
    public String transCurrCode;
    public byte transCurrExp;
    public String transRefCode;
    public byte transRefExp;
    /** Default UDOL, hex (up to 240 bytes). */
    public String udol;
    public byte magStripeInd;
    public String magStripeVer;
    public String termCapNoCVMReq;
    public String termCapCVMReq;
    public String payPassAddTermCapa;
    public byte payPassTermType;
    public String paypassRFU;

    /** The kernel fills objects it returns with this constructor. */
    public EmvApp() {}
}
