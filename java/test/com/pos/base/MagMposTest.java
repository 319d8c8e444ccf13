package com.pos.base;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.pos.TarvixSysJni;
import java.nio.charset.StandardCharsets;
import java.util.HexFormat;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/** Magnetic stripe and MPOS session entry points in a real JVM against the virtual SP. */
class MagMposTest {
    private static final byte FILL = 0x5A;
    private static final HexFormat HEX = HexFormat.of().withUpperCase();
    private static final String TRACK1 = "B6225881234567890^TARVIX/TEST CARD^49121010000000000000";
    private static final String TRACK2 = "6225881234567890=49121010000012300000";

    @BeforeAll
    static void start() throws Exception {
        VirtualSp.onUartPlatform();
        assertEquals(0, TarvixJni.sdkSysInit());
    }

    static byte[] filled(int n) {
        return PinPadTest.filled(n);
    }

    static String text(byte[] b) {
        int n = 0;
        while (n < b.length && b[n] != 0 && b[n] != FILL) n++;
        return new String(b, 0, n, StandardCharsets.US_ASCII);
    }

    @Test
    void swipeIsReadWithItsPanAndExpiry() {
        assertEquals(0, TarvixJni.sdkMagOpen());
        PinPadTest.testCommand(0x11, (TRACK1 + "\0" + TRACK2 + "\0").getBytes(StandardCharsets.US_ASCII));
        assertEquals(0, TarvixJni.sdkMagIfBrush());
        byte[] pan = filled(24), exp = filled(8), l2 = filled(1), t2 = filled(100), l3 = filled(1), t3 = filled(100);
        assertEquals(0, TarvixJni.sdkMagReadEncryptData(pan, exp, l2, t2, l3, t3, 0, 1));
        assertEquals("6225881234567890", text(pan));
        assertEquals(FILL, pan[16], "the text without its zero");
        assertEquals("4912", text(exp));
        assertEquals(40, l2[0]);
        assertEquals(TRACK2 + "?", new String(t2, 0, 38, StandardCharsets.US_ASCII));
        assertEquals(FILL, t2[40], "as many bytes as the length says");
        assertEquals(0, l3[0]);

        byte[] b1 = filled(1), b2 = filled(1), b3 = filled(1), r1 = filled(120), r2 = filled(120), r3 = filled(120);
        assertEquals(0, TarvixSysJni.sdkMagReadData(b1, r1, b2, r2, b3, r3));
        assertEquals(TRACK1, text(r1));
        assertEquals(TRACK2, text(r2));
        assertArrayEquals(filled(120), r3, "an absent track");
        assertEquals(0, TarvixJni.sdkMagClearData());
    }

    @Test
    void parseTakesArraysWithoutTerminators() {
        byte[] t2 = "6225881234567890=4912101000001?".getBytes(StandardCharsets.US_ASCII);
        byte[] pan = filled(24), exp = filled(8);
        assertEquals(0, TarvixJni.sdkMagParseData(null, t2, null, pan, exp));
        assertEquals("6225881234567890", text(pan));
        assertEquals("4912", text(exp));
    }

    @Test
    void mposSessionReturnsTheDecipheredCardData() {
        assertTrue(VirtualSp.insertCard(0, "emv"));
        try {
            byte[] type = filled(1);
            assertEquals(0, TarvixJni.sdkSearchCard(1, 0, 0, type));
            assertEquals(1, type[0]);
            assertEquals(0, TarvixJni.sdkEmvPro(0, 12345, HEX.parseHex("20261221013000"), 0));
            byte[] len = filled(1), no = filled(32);
            assertEquals(0, TarvixJni.sdkGetCardNo(0, len, no));
            assertEquals(16, len[0]);
            assertEquals("6225881234567890", new String(no, 0, 16, StandardCharsets.US_ASCII));
            assertEquals(FILL, no[16]);
            int[] n55 = {-7};
            byte[] f55 = filled(1024);
            assertEquals(0, TarvixSysJni.sdkGet55Filed(0, n55, f55));
            assertTrue(HEX.formatHex(f55, 0, n55[0]).contains("9F0206000000012345"));
            assertEquals(FILL, f55[n55[0]]);
            byte[] vlen = filled(1), value = filled(16);
            assertEquals(0, TarvixJni.sdkGetTagValue(new byte[] {(byte) 0x9F, 0x02}, value, vlen));
            assertEquals("000000012345", HEX.formatHex(value, 0, vlen[0]));
            assertEquals(0, TarvixJni.sdkPadClose());
        } finally {
            VirtualSp.insertCard(0, "");
        }
    }
}
