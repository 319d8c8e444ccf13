package com.pos.base;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import com.pos.TarvixSysJni;
import java.nio.charset.StandardCharsets;
import java.util.HexFormat;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/** The customer-display entry points in a real JVM against the virtual display, screens read back from their PNG files. */
class DisplayTest {
    private static final int SDK_PARAMERR = -1002;
    private static final HexFormat HEX = HexFormat.of().withUpperCase();

    @BeforeAll
    static void start() throws Exception {
        VirtualSp.onUartPlatform();
        assertEquals(0, TarvixJni.sdkSysInit());
    }

    static String lastRequest() {
        return HEX.formatHex(VirtualSp.lastRequest());
    }

    @Test
    void argumentsTravelInTheLibrarysOrder() {
        record Case(String what, int result, String request) {}
        byte[] ab = "AB".getBytes(StandardCharsets.US_ASCII);
        Case[] cases = {
            new Case("text", TarvixJni.sdkLCDStrShow(1, 2, "12.00".getBytes(StandardCharsets.US_ASCII), 3),
                    "2604030102" + "31322E3030"),
            new Case("qr: parameter, length, data", TarvixSysJni.sdkLCDQRCodeShow(1, 2, ab), "2603000000014142"),
            new Case("amount", TarvixJni.sdkLCDAmount(1200), "2602000004B0"),
            new Case("package", TarvixJni.sdkLcdBitPackage(3072, ab, 1), "260700000C0041"),
            new Case("twin package", TarvixSysJni.sysLcdBitPackage(0, ab, 2), "260A000000004142"),
            new Case("slide show", TarvixSysJni.sdkImageSlideShow(0, 5000), "26090000001388"),
        };
        for (Case c : cases) {
            assertEquals(0, c.result(), c.what());
        }
        // The calls ran in order; the last request is the last case's.
        assertEquals(cases[cases.length - 1].request(), lastRequest());
        assertEquals(0, TarvixJni.sdkLCDStrShow(1, 2, "12.00".getBytes(StandardCharsets.US_ASCII), 3));
        assertEquals(cases[0].request(), lastRequest());
    }

    @Test
    void lengthsBeyondTheirArraysAreRefusedUnsent() {
        byte[] two = {1, 2};
        int before = VirtualSp.requestCount();
        assertEquals(SDK_PARAMERR, TarvixJni.sdkLCDQRCodeShow(0, 3, two));
        assertEquals(SDK_PARAMERR, TarvixJni.sdkLCDBitmapShow(3, two));
        assertEquals(SDK_PARAMERR, TarvixSysJni.sysLcdBitPackage(0, two, 3));
        assertEquals(SDK_PARAMERR, TarvixJni.sdkUpdateClock(new byte[6]));
        assertEquals(before, VirtualSp.requestCount());
        byte[] info = new byte[4];
        assertEquals(0, TarvixJni.sdkGetLcdInfo(info));
        assertArrayEquals(new byte[] {0x40, 0x01, (byte) 0xF0, 0x00}, info);
    }
}
