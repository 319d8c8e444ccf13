package com.pos.sdk.emv;

/** The parameters of one transaction, for {@code sdkEmvTransParamInit}. Hex fields as in {@link EmvApp}. */
public class EmvTransParam {
    /** 0 contact, 1 contactless. */
    public byte transKernalType;
    public byte isForceOnline;
    /** Non-zero: the contact flow stops after the card number is confirmed. */
    public byte isSimpleFlow;
    /** Terminal transaction qualifiers (9F66), hex, 4 bytes. */
    public String readerTTQ;
    /** Transaction sequence counter (9F41), hex, 4 bytes BCD. */
    public String transNo;
    /** YYMMDD and HHMMSS, hex, 3 bytes each. */
    public String transDate;
    public String transTime;
    /** Amounts, 12 BCD digits, for example "000000000100". */
    public String amountAuth;
    public String amountOther;
    /** Electronic-cash terminal support indicator (9F7A). */
    public byte terminalSupportIndicator;
    /** Transaction type (9C). */
    public byte transType;

    public EmvTransParam() {}
}
