package com.pos.sdk.emv;

/** One exception-file entry for {@code sdkEmvAddBlacklist}. */
public class EmvBlacklist {
    /** PAN as decimal digits (up to 20; padded with F). */
    public String pan;
    /** PAN sequence number. */
    public byte panSeq;

    /** An empty entry, for the application to fill. */
    public EmvBlacklist() {}
}
