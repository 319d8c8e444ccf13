package com.pos.base;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.Arrays;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/** Connect modes 2 and 3 through SocketHostChannel and the virtual SP's host-channel socket. */
class HostChannelTest {
    private static final int SDK_RECVERR = -1004;
    private static final String CHANNEL = "com/pos/base/SocketHostChannel";

    @BeforeAll
    static void start() throws Exception {
        VirtualSp.sysroot();
        TarvixJni.sdkShowLog(1);
    }

    @Test
    void bothHostChannelsInitialiseAndCarryCommands() throws Exception {
        for (int mode : new int[] {2, 3}) {
            LogTail log = new LogTail();
            assertEquals(0, TarvixJni.sdkSysInitializeNew(mode, CHANNEL), "mode " + mode);
            byte[] sn = new byte[64];
            Arrays.fill(sn, (byte) 0x5A);
            assertEquals(0, TarvixJni.sdkSysGetSn(sn), "mode " + mode);
            assertTrue(sn[0] != 0x5A && sn[0] != 0, "serial number copied back");
            String lines = log.since();
            assertTrue(lines.contains("sdkSysInit() iRet =  0"), lines);
            assertTrue(lines.contains("sdkSysGetSn() iRet =  0"), lines);
        }
    }

    @Test
    void aMissingAnswerIsARecvErrorWithoutRecovery() throws Exception {
        assertEquals(0, TarvixJni.sdkSysInitializeNew(2, CHANNEL));
        byte[] sn = new byte[64];
        Arrays.fill(sn, (byte) 0x5A);
        int before = VirtualSp.requestCount();
        VirtualSp.dropAnswers(1);
        assertEquals(SDK_RECVERR, TarvixJni.sdkSysGetSn(sn));
        assertEquals(before + 1, VirtualSp.requestCount(), "no last-response request in mode 2");
        byte[] untouched = new byte[64];
        Arrays.fill(untouched, (byte) 0x5A);
        assertArrayEquals(untouched, sn);
    }
}
