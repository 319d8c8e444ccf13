package com.pos.base;

/** Device library entry points for applications; one native method per library operation. */
public class TarvixJni {
    static {
        System.loadLibrary("TarvixJni");
    }
}
