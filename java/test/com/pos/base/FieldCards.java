package com.pos.base;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.Arrays;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;

/**
 * Base of the JVM tests of the field's memory cards: the SP on its pty, initialised once per JVM;
 * one card of a profile in the field, found by a search; the field emptied after each test.
 */
abstract class FieldCards {
    static final int FIELD = -1;
    static final byte FILL = 0x5A;

    @BeforeAll
    static void start() throws Exception {
        VirtualSp.onUartPlatform();
        assertEquals(0, TarvixJni.sdkSysInit());
    }

    /** The field holds only a card of the profile, powered and found. */
    static void present(String profile) {
        assertTrue(VirtualSp.insertCard(FIELD, profile), profile);
        assertEquals(0, TarvixJni.sdkRfPowerOn());
        byte[] type = new byte[1], uidLen = new byte[1], uid = new byte[63], infoLen = new byte[1], info = new byte[63];
        assertEquals(0, TarvixJni.sdkRfSearchCard(0, type, uidLen, uid, infoLen, info));
    }

    @AfterEach
    void empty() {
        VirtualSp.insertCard(FIELD, "");
    }

    static byte[] filled(int n) {
        byte[] b = new byte[n];
        Arrays.fill(b, FILL);
        return b;
    }
}
