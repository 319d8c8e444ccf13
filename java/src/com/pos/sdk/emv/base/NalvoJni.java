package com.pos.sdk.emv.base;

/** EMV kernel entry points for applications. */
public class NalvoJni {
    static {
        System.loadLibrary("TarvixJni");
        System.loadLibrary("NalvoJni");
    }
}
