package com.pos.base;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import java.util.Arrays;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/**
 * The bridge's bounds for the memory cards' long answers, with the SP's answers scripted: outputs as
 * long as the answer allows, written on success only and never past the Java array.
 */
class MemoryCardBoundsTest {
    private static final int SDK_PARAMERR = -1002;
    private static final int RF_ERR_BASE = -1300;
    private static final byte FILL = 0x5A;

    @BeforeAll
    static void start() throws Exception {
        VirtualSp.onUartPlatform();
        assertEquals(0, TarvixJni.sdkSysInit());
    }

    /** Status s, then n bytes counting from 1. */
    static byte[] body(int s, int n) {
        byte[] b = new byte[n + 1];
        b[0] = (byte) s;
        for (int i = 1; i <= n; i++) b[i] = (byte) i;
        return b;
    }

    static byte[] filled(int n) {
        byte[] b = new byte[n];
        Arrays.fill(b, FILL);
        return b;
    }

    @Test
    void plusLevelThreeReadsOfMoreThan64BlocksArriveWhole() {
        VirtualSp.answer(0x50, 0x20, body(0, 100 * 16));
        byte[] out = filled(1600);
        assertEquals(0, TarvixJni.sdkMfPlusL3Read(4, 100, out));
        assertArrayEquals(Arrays.copyOfRange(body(0, 1600), 1, 1601), out);
        byte[] small = filled(1000);
        assertEquals(SDK_PARAMERR, TarvixJni.sdkMfPlusL3Read(4, 100, small), "the array holds fewer blocks");
        assertArrayEquals(filled(1000), small);
        int before = VirtualSp.requestCount();
        assertEquals(SDK_PARAMERR, TarvixJni.sdkMfPlusL3Read(4, 193, filled(4000)), "more than one answer carries");
        assertEquals(before, VirtualSp.requestCount());
    }

    @Test
    void plusLevelThreeWriteCopiesBackOnlyOnSuccessWithinTheArray() {
        VirtualSp.answer(0x50, 0x21, body(0, 64));
        byte[] data = filled(4);
        assertEquals(0, TarvixJni.sdkMfPlusL3Write(4, 4, data));
        assertArrayEquals(new byte[] {1, 2, 3, 4}, data);
        VirtualSp.answer(0x50, 0x21, body(0x12, 64));
        byte[] kept = filled(4);
        assertEquals(RF_ERR_BASE - 0x12, TarvixJni.sdkMfPlusL3Write(4, 4, kept));
        assertArrayEquals(filled(4), kept, "a failure writes nothing back");
    }

    @Test
    void desfireReadsTakeAWholeAnswerAndNothingOnFailure() {
        VirtualSp.answer(0x50, 0x64, body(0, 3087));
        byte[] out = filled(3087);
        assertEquals(0, TarvixJni.sdkDesfireReadData(1, 0, 0, out));
        assertArrayEquals(Arrays.copyOfRange(body(0, 3087), 1, 3088), out);
        VirtualSp.answer(0x50, 0x6B, body(0xBE, 40));
        byte[] records = filled(64);
        assertEquals(RF_ERR_BASE - 0xBE, TarvixJni.sdkDesfireReadRecords(1, 0, 0, records));
        assertArrayEquals(filled(64), records);
    }

    @Test
    void ntagFastReadFailureCopiesNothing() {
        VirtualSp.answer(0x50, 0x11, body(0x11, 8));
        byte[] out = filled(8);
        int[] len = {-7};
        assertEquals(RF_ERR_BASE - 0x11, TarvixJni.sdkNtagFastRead(4, 5, out, len));
        assertArrayEquals(filled(8), out);
        assertEquals(-7, len[0]);
    }
}
