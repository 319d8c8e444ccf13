package com.pos.sdk.emv;

/**
 * One certification-authority public key for {@code sdkEmvAddCapk}. Hex fields as in {@link EmvApp}.
 * The record's checksum is computed by the library from RID, index, modulus and exponent.
 */
public class EmvCapk {
    /** Registered application provider identifier, hex, 5 bytes. */
    public String rid;
    /** CA public key index (8F). */
    public byte keyID;
    /** Hash algorithm indicator (DF06): 01 SHA-1. */
    public byte hashIndicator;
    /** Public key algorithm indicator (DF07): 01 RSA. */
    public byte capkIndicator;
    /** Modulus, hex, big-endian (up to 248 bytes). */
    public String modul;
    /** Exponent, hex ("03" or "010001"). */
    public String exponent;
    /** Expiry date as the 8 digits YYYYMMDD, for example "20301231" (kept as YYMMDD; a key expired before the transaction date is not used). */
    public String expDate;

    /** An empty key, for the application to fill. */
    public EmvCapk() {}
}
