package com.pos.sdk.emv.sys;

/** EMV kernel entry points for system applications. */
public class NalvoJni {
    static {
        System.loadLibrary("TarvixJni");
        System.loadLibrary("NalvoJni");
    }
}
