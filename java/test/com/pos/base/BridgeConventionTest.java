package com.pos.base;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.pos.TarvixSysJni;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.concurrent.TimeUnit;
import javax.crypto.Cipher;
import javax.crypto.spec.SecretKeySpec;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/** The entry-point convention in a real JVM: results, copy-back rules, log lines, the process lock. */
class BridgeConventionTest {
    private static final int SDK_PARAMERR = -1002;
    private static final int SDK_LOCKTIMEOUT = -2;
    private static final byte FILL = 0x5A;

    @BeforeAll
    static void start() throws Exception {
        VirtualSp.sysroot();
        TarvixJni.sdkShowLog(1);
    }

    static byte[] filled(int n) {
        byte[] b = new byte[n];
        Arrays.fill(b, FILL);
        return b;
    }

    static byte[] seq(int n, int from) {
        byte[] b = new byte[n];
        for (int i = 0; i < n; i++) b[i] = (byte) (from + i);
        return b;
    }

    /** Two-key 3DES in ECB from the JDK, the reference for sdkTdes. */
    static byte[] jdkTdes(boolean encrypt, byte[] key16, byte[] data) throws Exception {
        byte[] k = new byte[24];
        System.arraycopy(key16, 0, k, 0, 16);
        System.arraycopy(key16, 0, k, 16, 8);
        Cipher c = Cipher.getInstance("DESede/ECB/NoPadding");
        c.init(encrypt ? Cipher.ENCRYPT_MODE : Cipher.DECRYPT_MODE, new SecretKeySpec(k, "DESede"));
        return c.doFinal(data);
    }

    @Test
    void tdesPadsNineBytesToSixteenAndAgreesWithTheJdk() throws Exception {
        byte[] key = seq(16, 0x11);
        byte[] data = seq(9, 0x40);
        byte[] out = filled(32);
        int[] len = {-7};
        assertEquals(0, TarvixJni.sdkTdes(1, key, data, 0, out, len));
        assertEquals(16, len[0]);
        byte[] padded = Arrays.copyOf(data, 16);
        assertArrayEquals(jdkTdes(true, key, padded), Arrays.copyOf(out, 16));
        for (int i = 16; i < out.length; i++) assertEquals(FILL, out[i], "nothing written past the padded length");

        byte[] back = new byte[16];
        assertEquals(0, TarvixJni.sdkTdes(0, key, Arrays.copyOf(out, 16), 0, back, len));
        assertArrayEquals(padded, back);

        // A 24-byte key uses its first 16 bytes; an 8-byte key K gives K K (single DES).
        byte[] key24 = seq(24, 0x21);
        assertEquals(0, TarvixJni.sdkTdes(1, key24, padded, 0, out, len));
        assertArrayEquals(jdkTdes(true, Arrays.copyOf(key24, 16), padded), Arrays.copyOf(out, 16));
        byte[] key8 = seq(8, 0x31);
        byte[] kk = new byte[16];
        System.arraycopy(key8, 0, kk, 0, 8);
        System.arraycopy(key8, 0, kk, 8, 8);
        assertEquals(0, TarvixJni.sdkTdes(1, key8, padded, 0, out, len));
        assertArrayEquals(jdkTdes(true, kk, padded), Arrays.copyOf(out, 16));
    }

    @Test
    void refusedCallsLeaveTheJavaArraysUntouched() {
        record Case(String what, int expected, byte[] key, byte[] data, int outSize) {}
        Case[] cases = {
            new Case("12-byte key", -1, new byte[12], new byte[8], 16),
            new Case("no data", -2, new byte[16], new byte[0], 16),
            new Case("1025 data bytes", -2, new byte[16], new byte[1025], 2048),
            new Case("output shorter than the padded data", SDK_PARAMERR, new byte[16], new byte[9], 15),
        };
        for (Case c : cases) {
            byte[] out = filled(c.outSize);
            int[] len = {-7};
            assertEquals(c.expected, TarvixJni.sdkTdes(1, c.key, c.data, 0, out, len), c.what);
            assertArrayEquals(filled(c.outSize), out, c.what);
            assertEquals(-7, len[0], c.what);
        }
    }

    @Test
    void rawReadsAboveTheBridgeBufferAreRefusedWithoutReading() throws Exception {
        LogTail log = new LogTail();
        byte[] out = filled(8);
        assertEquals(SDK_PARAMERR, TarvixJni.sdkUartRecv(0, out, 5000));
        assertEquals(SDK_PARAMERR, TarvixJni.sdkSpiRecv(out, 4097));
        assertArrayEquals(filled(8), out);
        String lines = log.since();
        assertTrue(lines.contains("sdkUartRecv() iRet =  -1002"), lines);
        assertTrue(lines.contains("sdkSpiRecv() iRet =  -1002"), lines);
    }

    @Test
    void everyEntryLogsItsNameAndResult() throws Exception {
        LogTail log = new LogTail();
        byte[] out = filled(16);
        int[] len = {-7};
        TarvixJni.sdkTdes(1, new byte[16], new byte[8], 0, out, len);
        TarvixJni.sdkSpiClose();
        TarvixSysJni.sdkUartClose(2);
        TarvixJni.sdkShowLog(1);
        String lines = log.since();
        for (String expected : new String[] {"sdkTdes() iRet =  0\n", "sdkSpiClose() iRet =  0\n",
                "sdkUartClose() iRet =  ", "sdkShowLog() iRet =  0\n"}) {
            assertTrue(lines.contains(expected), expected + " in:\n" + lines);
        }
    }

    @Test
    void aLockNodeHeldByAnotherProcessGivesLockTimeoutBeforeAnythingRuns() throws Exception {
        Path node = VirtualSp.sysroot().resolve("dev/share_int_dev");
        Files.write(node, new byte[0]);
        Process holder = new ProcessBuilder("flock", "-x", node.toString(), "-c", "echo held; exec sleep 60")
                .redirectErrorStream(true).start();
        try {
            assertEquals('h', holder.getInputStream().read(), "the other process holds the lock");
            byte[] out = filled(16);
            int[] len = {-7};
            assertEquals(SDK_LOCKTIMEOUT, TarvixJni.sdkTdes(1, new byte[16], new byte[8], 0, out, len));
            assertArrayEquals(filled(16), out);
            assertEquals(SDK_LOCKTIMEOUT, TarvixSysJni.sdkSysGetTimerEnd(0, 0));
        } finally {
            holder.destroy();
            holder.waitFor(10, TimeUnit.SECONDS);
            Files.deleteIfExists(node);
        }
        int[] len = {0};
        assertEquals(0, TarvixJni.sdkTdes(1, new byte[16], new byte[8], 0, new byte[8], len), "free again");
    }
}
