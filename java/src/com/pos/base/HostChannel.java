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

    /**
     * Called by the library in connect mode 2: sends a complete request frame.
     *
     * @param frame the request frame as it goes to the SP
     * @return 0 on success; any other value is the send result
     */
    public abstract int sdkOnBluetoothSend(byte[] frame);

    /**
     * Called by the library in connect mode 2: the SP's answer.
     *
     * @param timeoutMs how long to wait for it
     * @return the response body (status byte first, no framing), or null when none arrived in time
     */
    public abstract byte[] sdkOnBluetoothRecv(int timeoutMs);

    /**
     * Called by the library in connect mode 3: sends a complete request frame.
     *
     * @param frame the request frame as it goes to the SP
     * @return 0 on success; any other value is the send result
     */
    public abstract int sdkOnUsbSend(byte[] frame);

    /**
     * Called by the library in connect mode 3: the SP's answer.
     *
     * @param timeoutMs how long to wait for it
     * @return the response body (status byte first, no framing), or null when none arrived in time
     */
    public abstract byte[] sdkOnUsbRecv(int timeoutMs);
}
