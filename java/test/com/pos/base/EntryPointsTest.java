package com.pos.base;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.pos.TarvixSysJni;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.HexFormat;
import java.util.function.Function;
import java.util.stream.Stream;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * System, power, boot-loader and provisioning entry points on the pty: what each sends the SP,
 * what it copies back, and the arguments it refuses before any request.
 */
class EntryPointsTest {
    private static final int SDK_PARAMERR = -1002;
    private static final byte FILL = 0x5A;
    private static final HexFormat HEX = HexFormat.of().withUpperCase();

    @BeforeAll
    static void start() throws Exception {
        VirtualSp.onUartPlatform();
        assertEquals(0, TarvixJni.sdkSysInit());
    }

    static byte[] hex(String s) {
        return HEX.parseHex(s.replace(" ", ""));
    }

    static byte[] filled(int n) {
        byte[] b = new byte[n];
        Arrays.fill(b, FILL);
        return b;
    }

    static byte[] ascii(String s) {
        return s.getBytes(StandardCharsets.US_ASCII);
    }

    /**
     * One call: the SP's answer to its command (null: the simulator's own), the call on a fresh
     * output array of outSize bytes, the result, the request's command and data (null: nothing may
     * reach the SP), and the output expected afterwards.
     */
    record Case(String name, String answer, int outSize, Function<byte[], Integer> call, int result,
            String request, String out) {
        @Override
        public String toString() {
            return name;
        }
    }

    static final byte[] KEY64 = filled(64);
    static final byte[] KEY16 = hex("00112233445566778899AABBCCDDEEFF");

    static Stream<Case> cases() {
        String unlock = "11".repeat(256);
        return Stream.of(
                new Case("sdkSysBeepOn", "00", 0, o -> TarvixJni.sdkSysBeepOn(7), 0, "0C52 07", null),
                new Case("sdkSysBeepFrequence", "00", 0, o -> TarvixSysJni.sdkSysBeepFrequence(2700), 0,
                        "0C53 00000A8C", null),
                new Case("sdkSetDeviceBaudRate", "00", 0, o -> TarvixJni.sdkSetDeviceBaudRate(3), 0, "0C07 03", null),
                new Case("sdkChangeBtName", "00", 0, o -> TarvixJni.sdkChangeBtName(3, ascii("abcdef")), 0,
                        "0C06 03616263", null),
                new Case("sdkSetUserDeviceInfo", "00", 0,
                        o -> TarvixJni.sdkSetUserDeviceInfo(2, hex("010203FF"), 3), 0, "0C50 0002 0003 010203", null),
                new Case("sdkSetDeviceInfo", "00", 0, o -> TarvixSysJni.sdkSetDeviceInfo(ascii("m=Q"), 3), 0,
                        "0C40 0003 6D3D51", null),
                new Case("sdkSetRtcDateTime", "00", 0, o -> TarvixJni.sdkSetRtcDateTime(ascii("20300102030405")), 0,
                        "0C38 3230333030313032303330343035", null),
                new Case("sdkSysSetCustomerSn stops at the zero byte", "00", 0,
                        o -> TarvixJni.sdkSysSetCustomerSn(hex("4355535400FFFF")), 0, "2305 43555354", null),
                new Case("sdkSysDonwLoadSn", "00", 0, o -> TarvixJni.sdkSysDonwLoadSn(hex("12345678"), 4), 0,
                        "2307 12345678", null),
                new Case("sdkDownLoadKey", "00", 0, o -> TarvixJni.sdkDownLoadKey(2, hex("ABCD")), 0,
                        "2508 0002 ABCD", null),
                new Case("sdkUnLock", "00", 0, o -> TarvixSysJni.sdkUnLock(1, hex("EE")), 0, "250A 0001 EE", null),
                new Case("sdkVerifyCustomerKey", "00", 0, o -> TarvixJni.sdkVerifyCustomerKey(KEY64), 0,
                        "0C54 " + "5A".repeat(64), null),
                // Outputs copied back on success.
                new Case("sdkGetDeviceRand", "00 0102030405060708", 10, o -> TarvixJni.sdkGetDeviceRand(o), 0,
                        "0C20", "0102030405060708 5A5A"),
                new Case("sdkGetRtcDateTime", "00 3230323631323230313233343536", 16,
                        o -> TarvixSysJni.sdkGetRtcDateTime(o), 0, "0C37", "3230323631323230313233343536 5A5A"),
                new Case("sdkGetUserDeviceInfo", "00 0A0B0C0D", 6, o -> TarvixJni.sdkGetUserDeviceInfo(1, o, 4), 0,
                        "0C51 0001 0004", "0A0B0C0D 5A5A"),
                new Case("sdkSysGetCustomerSn", "00 43555354", 6, o -> TarvixJni.sdkSysGetCustomerSn(o), 0, "2306",
                        "43555354 5A5A"),
                new Case("sdkRequestUnLock", "00 " + unlock, 256, o -> TarvixJni.sdkRequestUnLock(o), 0, "2509",
                        unlock),
                new Case("sdkGetPubEncData", "00 C0FFEE" + "E1".repeat(261), 264,
                        o -> TarvixJni.sdkGetPubEncData(hex("0102"), o, 2), 0, "2507 0102", "C0FFEE" + "E1".repeat(261)),
                // A success without its whole answer is no answer: the Java array as it was.
                new Case("sdkGetPubEncData short answer", "00 C0FFEE", 264,
                        o -> TarvixJni.sdkGetPubEncData(hex("0102"), o, 2), -1004, "2507 0102", "5A".repeat(264)),
                // A failing status: the result, the Java array as it was.
                new Case("sdkGetDeviceRand status 3", "03 0102030405060708", 8, o -> TarvixJni.sdkGetDeviceRand(o),
                        -3, "0C20", "5A".repeat(8)),
                new Case("sdkRequestUnLock status 3", "03 " + unlock, 256, o -> TarvixJni.sdkRequestUnLock(o), -1603,
                        "2509", "5A".repeat(256)),

                // Refused before any request.
                new Case("sdkGetUserDeviceInfo into a short array", null, 3,
                        o -> TarvixJni.sdkGetUserDeviceInfo(1, o, 4), SDK_PARAMERR, null, "5A5A5A"),
                new Case("sdkSetRtcDateTime 13 bytes", null, 0, o -> TarvixJni.sdkSetRtcDateTime(new byte[13]),
                        SDK_PARAMERR, null, null),
                new Case("sdkGetUserDeviceInfo 1025", null, 2048, o -> TarvixJni.sdkGetUserDeviceInfo(1, o, 1025),
                        SDK_PARAMERR, null, "5A".repeat(2048)),
                new Case("sdkChangeBtName 256", null, 0, o -> TarvixJni.sdkChangeBtName(256, new byte[300]),
                        SDK_PARAMERR, null, null),
                new Case("sdkLoadData past its array", null, 0, o -> TarvixJni.sdkLoadData(10, new byte[4]),
                        SDK_PARAMERR, null, null),
                new Case("sdkGetPubEncData 265", null, 264, o -> TarvixJni.sdkGetPubEncData(new byte[265], o, 265),
                        SDK_PARAMERR, null, "5A".repeat(264)),
                new Case("sdkVerifyCustomerKey 63 bytes", null, 0, o -> TarvixJni.sdkVerifyCustomerKey(new byte[63]),
                        SDK_PARAMERR, null, null),
                new Case("sdkModifyCustomerKey null", null, 0, o -> TarvixJni.sdkModifyCustomerKey(KEY64, null),
                        SDK_PARAMERR, null, null),
                new Case("sdkSetSCP03Key 15-byte MAC key", null, 0,
                        o -> TarvixJni.sdkSetSCP03Key(KEY16, Arrays.copyOf(KEY16, 15)), SDK_PARAMERR, null, null),
                new Case("sdkUpdataSdkKey past its array", null, 0, o -> TarvixJni.sdkUpdataSdkKey(17, KEY16),
                        SDK_PARAMERR, null, null),
                new Case("sdkSysSetCustomerSn null", null, 0, o -> TarvixJni.sdkSysSetCustomerSn(null), SDK_PARAMERR,
                        null, null),
                new Case("sdkSysDelayMs negative", null, 0, o -> TarvixJni.sdkSysDelayMs(-1), SDK_PARAMERR, null,
                        null));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("cases")
    void entryPoint(Case c) throws Exception {
        if (c.request() != null && c.answer() != null) {
            byte[] code = hex(c.request().substring(0, 4));
            VirtualSp.answer(code[0] & 0xFF, code[1] & 0xFF, hex(c.answer()));
        }
        byte[] out = filled(c.outSize());
        int before = VirtualSp.requestCount();
        LogTail log = new LogTail();
        assertEquals(c.result(), c.call().apply(out));
        String method = c.name().split(" ")[0];
        assertTrue(log.since().contains(method + "() iRet =  " + c.result() + "\n"), "log line of " + method);
        if (c.request() == null) {
            if (c.answer() == null) assertEquals(before, VirtualSp.requestCount(), "nothing sent");
        } else {
            byte[] last = VirtualSp.lastRequest();
            assertNotNull(last);
            assertEquals(c.request().replace(" ", ""), HEX.formatHex(last));
        }
        if (c.out() != null) assertArrayEquals(hex(c.out()), out);
    }

    @Test
    void readPubKeyStoresItsLengthAndTheKey() {
        VirtualSp.answer(0x25, 0x0D, hex("00 A1A2A3"));
        int[] len = {-7};
        byte[] key = filled(5);
        assertEquals(0, TarvixSysJni.sdkReadPubKey(len, key));
        assertEquals(3, len[0]);
        assertArrayEquals(hex("A1A2A3 5A5A"), key);

        VirtualSp.answer(0x25, 0x0D, hex("02 A1A2A3"));
        int[] failed = {-7};
        byte[] untouched = filled(5);
        assertEquals(-1502, TarvixJni.sdkReadPubKey(failed, untouched));
        assertEquals(-7, failed[0]);
        assertArrayEquals(filled(5), untouched);
    }

    @Test
    void keysNeverReachTheLogInClear() throws Exception {
        TarvixJni.sdkShowLog(2);
        try {
            LogTail log = new LogTail();
            VirtualSp.answer(0x0C, 0x54, hex("00"));
            byte[] key = new byte[64];
            Arrays.fill(key, (byte) 0xC3);
            assertEquals(0, TarvixJni.sdkVerifyCustomerKey(key));
            VirtualSp.answer(0x25, 0x08, hex("00"));
            assertEquals(0, TarvixJni.sdkDownLoadKey(4, hex("C3C3C3C3")));
            String lines = log.since();
            assertTrue(lines.contains("sdkVerifyCustomerKey() iRet =  0"), lines);
            assertTrue(!lines.replace(" ", "").toUpperCase().contains("C3C3C3C3"), lines);
        } finally {
            TarvixJni.sdkShowLog(1);
        }
    }
}
