package com.pos;

/** Device library entry points for system applications. */
public class TarvixSysJni {
    static {
        System.loadLibrary("TarvixJni");
    }
}
