package com.pos.base;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.pos.TarvixSysJni;
import java.util.Arrays;
import java.util.HexFormat;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/** The memory-card entry points in a real JVM against virtual memory cards in the virtual SP's slots. */
class MemoryCardTest {
    private static final int SDK_PARAMERR = -1002;
    private static final int ICC_ERR_BASE = -1200;
    private static final int ST_LOCKED = 0x18;
    private static final int SLOT = 3;
    private static final byte FILL = 0x5A;
    private static final HexFormat HEX = HexFormat.of().withUpperCase();
    private static final byte[] PSC = {(byte) 0xFF, (byte) 0xFF, (byte) 0xFF};

    @BeforeAll
    static void start() throws Exception {
        VirtualSp.onUartPlatform();
        assertEquals(0, TarvixJni.sdkSysInit());
    }

    @AfterEach
    void emptyTheSlot() {
        VirtualSp.insertCard(SLOT, "");
    }

    static byte[] pattern(int n) {
        byte[] b = new byte[n];
        for (int i = 0; i < n; i++) b[i] = (byte) (i * 3 + 1);
        return b;
    }

    @Test
    void sle4442WholeCardGoesAsTwoCommandsEachWay() {
        assertTrue(VirtualSp.insertCard(SLOT, "sle4442"));
        assertEquals(0, TarvixJni.sdkSle4442Init(SLOT));
        assertEquals(0, TarvixJni.sdkSle4442VerifyKey(SLOT, PSC));
        byte[] data = pattern(256);
        int before = VirtualSp.requestCount();
        assertEquals(0, TarvixJni.sdkSle4442WriteData(SLOT, 0, 256, data));
        assertEquals(2, VirtualSp.requestCount() - before, "255 bytes, then 1");
        assertEquals("012303FF01" + HEX.formatHex(data, 255, 256), HEX.formatHex(VirtualSp.lastRequest()));

        byte[] out = new byte[260];
        Arrays.fill(out, FILL);
        before = VirtualSp.requestCount();
        assertEquals(0, TarvixSysJni.sdkSle4442ReadData(SLOT, 0, 256, out));
        assertEquals(2, VirtualSp.requestCount() - before);
        assertEquals("012203FF01", HEX.formatHex(VirtualSp.lastRequest()), "the second part at address 255");
        assertArrayEquals(data, Arrays.copyOf(out, 256));
        assertEquals(FILL, out[256], "nothing past the 256 bytes");

        // Beyond the card, or more than the array holds: refused before anything is sent.
        before = VirtualSp.requestCount();
        assertEquals(SDK_PARAMERR, TarvixJni.sdkSle4442ReadData(SLOT, 1, 256, out), "address + length above 256");
        assertEquals(SDK_PARAMERR, TarvixJni.sdkSle4442ReadData(SLOT, 0, 257, out));
        assertEquals(SDK_PARAMERR, TarvixJni.sdkSle4442WriteData(SLOT, 0, 256, new byte[255]), "array too short");
        assertEquals(before, VirtualSp.requestCount());
        byte[] small = new byte[100];
        assertEquals(SDK_PARAMERR, TarvixJni.sdkSle4442ReadData(SLOT, 0, 256, small), "read array too short");
    }

    @Test
    void lockedCardRefusesItsOwnCodeAndOutputsStayUntouched() {
        assertTrue(VirtualSp.insertCard(SLOT, "sle4442"));
        assertEquals(0, TarvixJni.sdkSle4442Init(SLOT));
        byte[] wrong = {1, 2, 3};
        for (int i = 0; i < 2; i++) assertEquals(ICC_ERR_BASE - 0x10, TarvixJni.sdkSle4442VerifyKey(SLOT, wrong));
        assertEquals(ICC_ERR_BASE - ST_LOCKED, TarvixJni.sdkSle4442VerifyKey(SLOT, wrong));
        assertEquals(ICC_ERR_BASE - ST_LOCKED, TarvixJni.sdkSle4442VerifyKey(SLOT, PSC));
        byte[] counter = new byte[4];
        Arrays.fill(counter, FILL);
        assertEquals(0, TarvixJni.sdkSle4442ReadErrCounterAndKey(SLOT, counter));
        assertEquals("00000000", HEX.formatHex(counter));
        VirtualSp.insertCard(SLOT, "");
        byte[] out = new byte[16];
        Arrays.fill(out, FILL);
        assertEquals(ICC_ERR_BASE - 1, TarvixJni.sdkSle4428ReadData(SLOT, 0x0123, 16, out), "empty slot");
        assertEquals("01320301230010", HEX.formatHex(VirtualSp.lastRequest()));
        for (byte b : out) assertEquals(FILL, b);
    }

    /** Unlike the contact-card methods, the memory-card methods of TarvixSysJni take the lock too. */
    @Test
    void bothClassesWaitForTheProcessLock() throws Exception {
        final int lockTimeout = -2;
        assertTrue(VirtualSp.insertCard(SLOT, "sle4442"));
        LockHolder held = new LockHolder();
        try {
            byte[] out = new byte[8];
            Arrays.fill(out, FILL);
            int before = VirtualSp.requestCount();
            assertEquals(lockTimeout, TarvixJni.sdkSle4442Init(SLOT));
            assertEquals(lockTimeout, TarvixSysJni.sdkSle4442ReadData(SLOT, 0, 8, out));
            assertEquals(before, VirtualSp.requestCount());
            for (byte x : out) assertEquals(FILL, x);
        } finally {
            held.close();
        }
        assertEquals(0, TarvixSysJni.sdkSle4442Init(SLOT));
    }

    @Test
    void at88sc1604PersonalisationUnderItsDoubledName() {
        assertTrue(VirtualSp.insertCard(SLOT, "at88sc1604"));
        assertEquals(0, TarvixJni.sdkAt88sc1604Init(SLOT));
        assertEquals(0, TarvixJni.sdkAt88sc1604VerifyKey(SLOT, 0, new byte[] {(byte) 0xFF, (byte) 0xFF}));
        assertEquals(0, TarvixJni.ssdkAt88sc1604Personal(SLOT, 1));
        assertEquals("01860301", HEX.formatHex(VirtualSp.lastRequest()));
        assertEquals(SDK_PARAMERR, TarvixJni.sdkAt88sc1604ReadData(SLOT, 0, 2048, new byte[4096]));
        assertEquals(0, TarvixSysJni.ssdkAt88sc1604Personal(SLOT, 1));
    }
}
