package com.pos.base;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.pos.TarvixSysJni;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/** Connect mode 1: the library on the virtual SP's pty, initialised by sdkSysInit on a UART platform. */
class PtyTest {

    @BeforeAll
    static void start() throws Exception {
        VirtualSp.onUartPlatform();
    }

    static byte[] filled(int n) {
        byte[] b = new byte[n];
        Arrays.fill(b, (byte) 0x5A);
        return b;
    }

    @Test
    void sysInitThenCommandsCopyBackOnlyOnSuccess() throws Exception {
        LogTail log = new LogTail();
        assertEquals(0, TarvixJni.sdkSysInit());
        assertEquals(2, TarvixJni.sdkGetDeviceplatformTag());

        byte[] ver = filled(64);
        assertEquals(0, TarvixSysJni.sdkSysFirmwareVer(ver));
        int n = 0;
        while (ver[n] != 0x5A) n++;
        assertTrue(n > 0, "version text copied");
        byte[] sdkVer = filled(32);
        assertEquals(0, TarvixJni.sdkSysReadBaseSDKVer(sdkVer));
        assertEquals("V4.1.6_R260721", new String(sdkVer, 0, 14, StandardCharsets.US_ASCII));
        assertEquals(0x5A, sdkVer[14], "no terminator copied");

        // An SP status of 3 for 0C 32: -3, and the Java array is left as it was.
        VirtualSp.answer(0x0C, 0x32, new byte[] {3, 1, 2, 3, 4, 5, 6, 7, 8});
        byte[] status = filled(8);
        assertEquals(-3, TarvixJni.sdkGetSpStatus(status));
        assertArrayEquals(filled(8), status);

        String lines = log.since();
        for (String e : new String[] {"sdkSysInit() iRet =  0\n", "sdkGetDeviceplatformTag() iRet =  2\n",
                "sdkSysFirmwareVer() iRet =  0\n", "sdkSysReadBaseSDKVer() iRet =  0\n", "sdkGetSpStatus() iRet =  -3\n"}) {
            assertTrue(lines.contains(e), e + " in:\n" + lines);
        }
    }
}
