package com.pos.sdk.emv;

/** One record of the card's transaction log, made by {@code sdkEmvReadTransLog}; values as upper-case hex. */
public class EmvTransLog {
    /** Amount authorised (9F02). */
    public String cardAMT;
    /** Amount other (9F03). */
    public String otherAMT;
    /** Application transaction counter (9F36). */
    public String cardATC;
    /** Terminal country code (9F1A). */
    public String termCountry;
    /** Transaction currency code (5F2A). */
    public String transCurrency;
    /** Transaction date YYMMDD (9A). */
    public String transDate;
    /** Transaction time HHMMSS (9F21). */
    public String transTime;
    /** Merchant name and location (9F4E), the whole 41-byte field. */
    public String merchantName;
    /** Transaction type (9C). */
    public byte transType;

    /** The library makes one object per record with this constructor. */
    public EmvTransLog() {}
}
