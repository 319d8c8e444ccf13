package com.pos.sdk.emv;

/** The parameters of one transaction, for {@code sdkEmvTransParamInit}. Hex fields as in {@link EmvApp}. */
public class EmvTransParam {
    /** 0 contact, 1 contactless (the entry point then finds the kernel). */
    public byte transKernalType;
    /** Non-zero: the merchant forces the transaction online. */
    public byte isForceOnline;
    /** Non-zero: the contact flow stops after the card number is confirmed. */
    public byte isSimpleFlow;
    /** Terminal transaction qualifiers (9F66), hex, 4 bytes. */
    public String readerTTQ;
    /** Transaction sequence counter (9F41), hex, 4 bytes BCD. */
    public String transNo;
    /** Transaction date YYMMDD (9A), hex, 3 bytes, for example "260103". */
    public String transDate;
    /** Transaction time HHMMSS (9F21), hex, 3 bytes. */
    public String transTime;
    /** Amount authorised (9F02), 12 BCD digits, for example "000000000100" for 1.00. */
    public String amountAuth;
    /** Amount other (9F03, the cashback), 12 BCD digits. */
    public String amountOther;
    /** Electronic-cash terminal support indicator (9F7A). */
    public byte terminalSupportIndicator;
    /** Transaction type (9C): 0x00 goods and services, 0x09 cashback. */
    public byte transType;

    /** Empty parameters, for the application to fill before each transaction. */
    public EmvTransParam() {}
}
