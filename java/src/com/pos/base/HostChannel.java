package com.pos.base;

/**
 * Host-channel callbacks (connect modes 2 and 3): the library hands each request frame to a send
 * method and takes each response body from a receive method. An app extends this class, keeps a
 * public no-argument constructor (the library makes a fresh instance for every call) and names
 * it in {@link TarvixJni#sdkSysInitializeNew}, e.g. "com/acme/MyChannel".
 */
public abstract class HostChannel {
    /** Subclasses keep a public no-argument constructor. */
    protected HostChannel() {}

    /** Sends a complete request frame in mode 2; 0 on success, any other value is the send result. */
    public abstract int sdkOnBluetoothSend(byte[] frame);

    /** The response body in mode 2 (status byte first, no framing), or null when none arrived in time. */
    public abstract byte[] sdkOnBluetoothRecv(int timeoutMs);

    /** Sends a complete request frame in mode 3; 0 on success, any other value is the send result. */
    public abstract int sdkOnUsbSend(byte[] frame);

    /** The response body in mode 3 (status byte first, no framing), or null when none arrived in time. */
    public abstract byte[] sdkOnUsbRecv(int timeoutMs);
}
