package com.pos.sdk.emv;

/** One revoked issuer certificate for {@code sdkEmvAddRevoc}. */
public class EmvRevoc {
    /** Registered application provider identifier, hex, 5 bytes. */
    public String rid;
    /** CA public key index. */
    public byte index;
    /** Certificate serial number, hex, 3 bytes. */
    public String certSn;

    /** An empty entry, for the application to fill. */
    public EmvRevoc() {}
}
