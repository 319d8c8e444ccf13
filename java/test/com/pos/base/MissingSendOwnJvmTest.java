package com.pos.base;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import org.junit.jupiter.api.Test;

/** A callback class without "sdkOnBluetoothSend": every send of the handshake fails with SDK_ERR. */
class MissingSendOwnJvmTest {
    private static final int SDK_ERR = -1001;
    private static final int SDK_PARAMERR = -1002;

    /** Receives only; the library makes it with the public constructor. */
    public static class ReceiveOnly {
        public ReceiveOnly() {}

        public byte[] sdkOnBluetoothRecv(int timeoutMs) {
            return null;
        }
    }

    @Test
    void sendsFailWithErrAndBadClassesWithParamErr() throws Exception {
        VirtualSp.sysroot();
        TarvixJni.sdkShowLog(1);
        assertEquals(SDK_PARAMERR, TarvixJni.sdkSysInitializeNew(2, "com/pos/base/NoSuchChannel"));
        int before = VirtualSp.requestCount();
        LogTail log = new LogTail();
        assertEquals(SDK_ERR, TarvixJni.sdkSysInitializeNew(2, "com/pos/base/MissingSendOwnJvmTest$ReceiveOnly"));
        assertEquals(before, VirtualSp.requestCount(), "nothing reached the SP");
        assertTrue(log.since().contains("not find method!"));
    }
}
