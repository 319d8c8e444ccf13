package com.pos.base;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import com.pos.TarvixSysJni;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.HexFormat;
import javax.crypto.Cipher;
import javax.crypto.spec.SecretKeySpec;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/** The PIN pad entry points in a real JVM against the virtual PIN pad on its pty. */
class PinPadTest {
    private static final int SDK_PARAMERR = -1002;
    private static final byte FILL = 0x5A;
    private static final HexFormat HEX = HexFormat.of().withUpperCase();
    private static final byte[] MASTER = HEX.parseHex("0123456789ABCDEFFEDCBA9876543210");
    private static final byte[] PIN_KEY = HEX.parseHex("1C1C1C1C1C1C1C1C2A2A2A2A2A2A2A2A");
    private static final byte[] MAC_KEY = HEX.parseHex("0123456789ABCDEFFEDCBA9876543210");

    @BeforeAll
    static void start() throws Exception {
        VirtualSp.onUartPlatform();
        assertEquals(0, TarvixJni.sdkSysInit());
    }

    static byte[] filled(int n) {
        byte[] b = new byte[n];
        Arrays.fill(b, FILL);
        return b;
    }

    static byte[] tdes(byte[] key16, byte[] data, int mode) throws Exception {
        byte[] k = Arrays.copyOf(key16, 24);
        System.arraycopy(key16, 0, k, 16, 8);
        Cipher c = Cipher.getInstance("DESede/ECB/NoPadding");
        c.init(mode, new SecretKeySpec(k, "DESede"));
        return c.doFinal(data);
    }

    /** A test command of the virtual SP (class 0x7E) through the raw exchange entry points. */
    static void testCommand(int num, byte[] data) {
        assertEquals(0, TarvixJni.sdkDeviceOpen(0, 3, 115200));
        TarvixJni.sdkDeviceSendData(0, new byte[] {0x7E, (byte) num}, data, data.length);
        TarvixJni.sdkDeviceRecvData(0, new byte[3096], 1000);
        TarvixJni.sdkDeviceClose(3);
    }

    /** Key presses on the virtual keypad. */
    static void press(String keys) {
        testCommand(0x10, keys.getBytes(StandardCharsets.US_ASCII));
    }

    static void loadKeys(int index) throws Exception {
        assertEquals(0, TarvixJni.sdkPadUpMastKey(index, MASTER, 16));
        byte[] pin = tdes(MASTER, PIN_KEY, Cipher.ENCRYPT_MODE);
        byte[] mac = tdes(MASTER, MAC_KEY, Cipher.ENCRYPT_MODE);
        // TarvixSysJni takes null arrays for keys it leaves as they are.
        assertEquals(0, TarvixSysJni.sdkPadUpWorkKey(index, pin, 16, mac, 16, null, 0));
    }

    @Test
    void pinEntryGivesAnEightByteBlockForAPanWithoutTerminator() throws Exception {
        loadKeys(1);
        assertEquals(0, TarvixJni.sdkPadInputPin(4, 12, 30, 0));
        press("1234E");
        byte[] pan = "5555555551234567".getBytes(StandardCharsets.US_ASCII);  // no terminator
        byte[] block = filled(16);
        assertEquals(0, TarvixJni.sdkPedInputPin(1, pan, 0, 0, block));
        byte[] clear = tdes(PIN_KEY, Arrays.copyOf(block, 8), Cipher.DECRYPT_MODE);
        assertEquals("041261AAAAEDCBA9", HEX.formatHex(clear));
        assertArrayEquals(filled(8), Arrays.copyOfRange(block, 8, 16), "the bridge copies 8 bytes");
        byte[] req = VirtualSp.lastRequest();
        assertEquals(16, req[3], "PAN length byte");
    }

    @Test
    void entryStartWithTimeoutIsOnTheAppClassOnly() {
        assertEquals(0, TarvixJni.sdkExStartPinPadEntry(4, 12, 60000, 1));
        assertEquals("655004 0C 0000EA60 01".replace(" ", ""), HEX.formatHex(VirtualSp.lastRequest()));
        assertEquals(0, TarvixJni.sdkPadInputCancel());
    }

    @Test
    void dukptPanLengthCountsOneMoreOnTheAppClass() {
        byte[] ipek = HEX.parseHex("6AC292FAA1315B4D858AB3A3D7D5933A");
        byte[] ksn0 = HEX.parseHex("FFFF9876543210E00000");
        assertEquals(0, TarvixJni.sdkDownLoadDukptKey(3, 16, ipek, ksn0));
        byte[] pan = "4012345678909\0".getBytes(StandardCharsets.US_ASCII);
        record Case(String what, boolean app, int panLen, String block, String ksn) {}
        Case[] cases = {
            new Case("TarvixJni, length with terminator", true, 14, "1B9C1845EB993A7A", "FFFF9876543210E00001"),
            new Case("TarvixSysJni, the digits' count", false, 13, "10A01C8D02C69107", "FFFF9876543210E00002"),
        };
        for (Case c : cases) {
            assertEquals(0, TarvixJni.sdkPadInputPin(4, 12, 30, 0), c.what);
            press("1234E");
            byte[] block = filled(8), ksn = filled(10);
            int ret = c.app ? TarvixJni.sdkPedDukptGetOnlinePin(3, 0, c.panLen, pan, 0, block, ksn)
                            : TarvixSysJni.sdkPedDukptGetOnlinePin(3, 0, c.panLen, pan, 0, block, ksn);
            assertEquals(0, ret, c.what);
            assertEquals(13, VirtualSp.lastRequest()[3], c.what + ": length byte sent");
            assertEquals(c.block, HEX.formatHex(block), c.what);
            assertEquals(c.ksn, HEX.formatHex(ksn), c.what);
        }
        // A 16-digit PAN given as 17 on TarvixJni goes as 16 bytes.
        byte[] pan16 = "5555555551234567\0".getBytes(StandardCharsets.US_ASCII);
        assertEquals(0, TarvixJni.sdkPadInputPin(4, 12, 30, 0));
        press("1234E");
        assertEquals(0, TarvixJni.sdkPedDukptGetOnlinePin(3, 0, 17, pan16, 0, filled(8), filled(10)));
        byte[] req = VirtualSp.lastRequest();
        assertEquals(16, req[3], "length byte");
        assertEquals("5555555551234567", new String(req, 4, 16, StandardCharsets.US_ASCII));
        int before = VirtualSp.requestCount();
        byte[] block = filled(8), ksn = filled(10);
        assertEquals(SDK_PARAMERR, TarvixJni.sdkPedDukptGetOnlinePin(3, 0, 0, pan, 0, block, ksn), "length 0");
        assertEquals(SDK_PARAMERR, TarvixJni.sdkPedDukptGetOnlinePin(3, 0, 40, pan, 0, block, ksn), "past the array");
        assertEquals(before, VirtualSp.requestCount(), "nothing sent");
        assertArrayEquals(filled(8), block);
    }

    @Test
    void macCopiesTheBytesThatArrivedBoundedByTheArray() throws Exception {
        loadKeys(2);
        byte[] data = "Now is the time for all ".getBytes(StandardCharsets.US_ASCII);
        byte[] wide = filled(data.length);
        assertEquals(0, TarvixJni.sdkPadMac(2, 1, data, data.length, wide));
        assertEquals("A1C72E74EA3FA9B6", HEX.formatHex(wide, 0, 8));
        assertArrayEquals(filled(data.length - 8), Arrays.copyOfRange(wide, 8, data.length), "only the MAC's bytes");
        byte[] narrow = filled(4);
        assertEquals(0, TarvixJni.sdkPadMac(2, 1, data, data.length, narrow));
        assertEquals("A1C72E74", HEX.formatHex(narrow));
    }

    @Test
    void workKeyArraysOfLengthZeroAreNotNeeded() throws Exception {
        assertEquals(0, TarvixJni.sdkPadUpMastKey(4, MASTER, 16));
        byte[] pin = tdes(MASTER, PIN_KEY, Cipher.ENCRYPT_MODE);
        assertEquals(0, TarvixJni.sdkPadUpWorkKey(4, pin, 16, null, 0, null, 0));
        assertEquals(0, TarvixSysJni.sdkPadUpWorkKey(4, pin, 16, null, 0, new byte[0], 0));
        assertEquals(SDK_PARAMERR, TarvixSysJni.sdkPadUpWorkKey(4, pin, 16, null, 8, null, 0), "length without a key");
    }
}
