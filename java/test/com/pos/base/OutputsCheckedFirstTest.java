package com.pos.base;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.pos.TarvixSysJni;
import java.nio.charset.StandardCharsets;
import java.util.HexFormat;
import java.util.function.IntSupplier;
import java.util.stream.Stream;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Entry points whose outputs have a size known before anything is sent: an array too short for the
 * answer is refused before the SP is asked, so no DUKPT key is spent, no PIN entry starts and no
 * card is read for an answer the host could not take.
 */
class OutputsCheckedFirstTest {
    private static final int SDK_PARAMERR = -1002;
    private static final int SDK_RECVERR = -1004;
    private static final HexFormat HEX = HexFormat.of().withUpperCase();
    private static final byte[] DATA = new byte[16];
    private static final byte[] PAN = "4761739001010119".getBytes(StandardCharsets.US_ASCII);

    @BeforeAll
    static void start() throws Exception {
        VirtualSp.onUartPlatform();
        assertEquals(0, TarvixJni.sdkSysInit());
    }

    /** One entry point called with one output array a byte (or an element) too short. */
    record Case(String name, IntSupplier call) {
        @Override
        public String toString() {
            return name;
        }
    }

    static Stream<Case> cases() {
        return Stream.of(
                // PIN pad: keys spent, PIN entries started, secrets produced.
                new Case("sdkDukptMac short KSN",
                        () -> TarvixJni.sdkDukptMac(1, 0, DATA, 16, new byte[8], new byte[4])),
                new Case("sdkDukptMac short MAC",
                        () -> TarvixJni.sdkDukptMac(1, 0, DATA, 16, new byte[7], new byte[10])),
                new Case("sdkPedDukptGetOnlinePin short KSN",
                        () -> TarvixJni.sdkPedDukptGetOnlinePin(1, 0, 17, PAN, 0, new byte[8], new byte[9])),
                new Case("sdkPedDukptGetOnlinePin short block",
                        () -> TarvixJni.sdkPedDukptGetOnlinePin(1, 0, 17, PAN, 0, new byte[4], new byte[10])),
                new Case("sdkPadEncrypedDukptKey short output",
                        () -> TarvixJni.sdkPadEncrypedDukptKey(1, 0, DATA, 16, new byte[15], new byte[10])),
                new Case("sdkPedInputPin short block", () -> TarvixJni.sdkPedInputPin(1, PAN, 0, 0, new byte[4])),
                new Case("sdkPedInputPin no block", () -> TarvixJni.sdkPedInputPin(1, PAN, 0, 0, null)),
                new Case("sdkPedOfflinePlaintextPin short result",
                        () -> TarvixJni.sdkPedOfflinePlaintextPin(0, new byte[1])),
                new Case("sdkPedOfflineCiperPin short result",
                        () -> TarvixJni.sdkPedOfflineCiperPin(0, new byte[8], DATA, 16, new byte[1])),
                new Case("sdkPadRandom short", () -> TarvixJni.sdkPadRandom(new byte[7])),
                new Case("sdkPadEncryptData short", () -> TarvixJni.sdkPadEncryptData(1, 0, 16, DATA, new byte[8])),
                new Case("sdkPadSM4Encrypt short", () -> TarvixJni.sdkPadSM4Encrypt(1, DATA, new byte[15])),
                new Case("sdkPadShowPINRandNum short", () -> TarvixJni.sdkPadShowPINRandNum(new byte[9])),
                new Case("sdkPadKeyValueRead empty", () -> TarvixJni.sdkPadKeyValueRead(new byte[0])),
                // System and provisioning.
                new Case("sdkGetDeviceRand short", () -> TarvixJni.sdkGetDeviceRand(new byte[7])),
                new Case("sdkGetSpStatus short", () -> TarvixJni.sdkGetSpStatus(new byte[7])),
                new Case("sdkGetRtcDateTime short", () -> TarvixSysJni.sdkGetRtcDateTime(new byte[13])),
                new Case("sdkGetDevName short", () -> TarvixJni.sdkGetDevName(new byte[11])),
                new Case("sdkGetDeviceInfo short length",
                        () -> TarvixJni.sdkGetDeviceInfo(new byte[1024], new byte[1])),
                new Case("sdkGetUserDeviceInfo short", () -> TarvixJni.sdkGetUserDeviceInfo(1, new byte[3], 4)),
                new Case("sdkRequestUnLock short", () -> TarvixJni.sdkRequestUnLock(new byte[255])),
                new Case("sdkGetPubEncData short", () -> TarvixJni.sdkGetPubEncData(DATA, new byte[263], 2)),
                new Case("sdkReadPubKey no length", () -> TarvixJni.sdkReadPubKey(new int[0], new byte[1024])),
                // Cards, MPOS session, printer.
                new Case("sdkMifReadBlock short", () -> TarvixJni.sdkMifReadBlock(4, new byte[15])),
                new Case("sdkMifReadValue no value", () -> TarvixJni.sdkMifReadValue(4, new int[0])),
                new Case("sdkMfPlusL3Read short", () -> TarvixJni.sdkMfPlusL3Read(4, 2, new byte[31])),
                new Case("sdkNtagVersion short", () -> TarvixJni.sdkNtagVersion(new byte[7])),
                new Case("sdkNtagReadCnt short", () -> TarvixJni.sdkNtagReadCnt(new byte[2])),
                new Case("sdkIDCardUid short", () -> TarvixJni.sdkIDCardUid(new byte[9])),
                new Case("sdkCardType short", () -> TarvixJni.sdkCardType(new byte[1])),
                new Case("sdkRfSearchCard no type",
                        () -> TarvixJni.sdkRfSearchCard(0, new byte[0], new byte[1], new byte[64], new byte[1],
                                new byte[64])),
                new Case("sdkIccReset no length", () -> TarvixJni.sdkIccReset(0, new byte[64], new int[0])),
                new Case("sdkDesfireFreeMem short", () -> TarvixJni.sdkDesfireFreeMem(new byte[2])),
                new Case("sdkSearchCard no type", () -> TarvixJni.sdkSearchCard(1, 0, 0, new byte[0])),
                new Case("sdkGet55Filed no length", () -> TarvixJni.sdkGet55Filed(0, new int[0], new byte[512])),
                new Case("sdkMagReadData no status byte",
                        () -> TarvixJni.sdkMagReadData(new byte[1], new byte[128], new byte[0], new byte[128],
                                new byte[1], new byte[128])),
                new Case("sdkPrnGetCoverStatus empty", () -> TarvixJni.sdkPrnGetCoverStatus(new byte[0])),
                new Case("sdkPrnGetInfo short", () -> TarvixJni.sdkPrnGetInfo(new byte[3])));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("cases")
    void nothingIsSentForAnArrayTooShort(Case c) throws Exception {
        int before = VirtualSp.requestCount();
        LogTail log = new LogTail();
        assertEquals(SDK_PARAMERR, c.call().getAsInt());
        assertEquals(before, VirtualSp.requestCount(), "nothing sent");
        String method = c.name().split(" ")[0];
        assertTrue(log.since().contains(method + "() iRet =  " + SDK_PARAMERR + "\n"), "log line of " + method);
    }

    // The host takes 8 bytes as its PIN block: an answer with fewer is no block, and its array keeps
    // what it held. A whole block still arrives as before.
    @Test
    void aPinBlockShorterThanTheHostsEightBytesIsARecvError() throws Exception {
        byte[] block = PinPadTest.filled(8);
        VirtualSp.answer(0x65, 0x04, HEX.parseHex("00 11223344".replace(" ", "")));
        assertEquals(SDK_RECVERR, TarvixJni.sdkPedInputPin(1, PAN, 0, 0, block));
        assertArrayEquals(PinPadTest.filled(8), block);
        VirtualSp.answer(0x65, 0x04, HEX.parseHex("00 1122334455667788".replace(" ", "")));
        assertEquals(0, TarvixJni.sdkPedInputPin(1, PAN, 0, 0, block));
        assertArrayEquals(HEX.parseHex("1122334455667788"), block);
    }
}
