package com.pos.base;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import com.pos.TarvixSysJni;
import java.util.Arrays;
import java.util.HexFormat;
import org.junit.jupiter.api.Test;

/** The DESFire entry points in a real JVM against a virtual DESFire card in the virtual SP's field. */
class DesfireTest extends FieldCards {
    private static final int SDK_PARAMERR = -1002;
    private static final int RF_ERR_BASE = -1300;
    private static final int CARD_BOUNDARY = 0xBE;
    private static final int CARD_AUTH = 0xAE;
    private static final HexFormat HEX = HexFormat.of().withUpperCase();
    private static final byte[] AID = {1, 2, 3};
    private static final byte[] KEY0 = new byte[16];
    private static final byte[] RIGHTS_KEY0 = {0, 0};

    /** A DESFire card with application 010203 (two AES keys) holding a 64-byte standard file 1. */
    static void cardWithFile() {
        present("desfire");
        assertEquals(0, TarvixJni.sdkDesfireAuthenticate(0, KEY0, 16));
        assertEquals(0, TarvixJni.sdkDesfireCreateApplication(AID, 0x0F, 0x82));
        assertEquals(0, TarvixJni.sdkDesfireSelectApplication(AID));
        assertEquals(0, TarvixJni.sdkDesfireAuthenticateAES(0, KEY0, 16));
        assertEquals(0, TarvixJni.sdkDesfireCreateStdDataFile(1, 0, RIGHTS_KEY0, 64));
    }

    @Test
    void dataWrittenReadsBackWithOnlyTheBytesThatArrived() {
        cardWithFile();
        byte[] data = HEX.parseHex("00112233445566778899");
        assertEquals(0, TarvixJni.sdkDesfireWriteData(1, 4, data.length, data));
        byte[] out = filled(32);
        assertEquals(0, TarvixSysJni.sdkDesfireReadData(1, 4, data.length, out));
        assertArrayEquals(data, Arrays.copyOf(out, data.length));
        assertEquals(FILL, out[data.length], "nothing past what the card sent");
        // The whole file does not fit a 32-byte array: refused, the array as it was.
        byte[] small = filled(32);
        assertEquals(SDK_PARAMERR, TarvixJni.sdkDesfireReadData(1, 0, 0, small));
        assertArrayEquals(filled(32), small);
        byte[] whole = filled(80);
        assertEquals(0, TarvixJni.sdkDesfireReadData(1, 0, 0, whole));
        assertEquals(FILL, whole[64]);
    }

    @Test
    void offsetsGoOutLeastSignificantFirstAndAFailedReadCopiesNothing() {
        cardWithFile();
        byte[] out = filled(16);
        assertEquals(RF_ERR_BASE - CARD_BOUNDARY, TarvixJni.sdkDesfireReadData(1, 74565, 16, out));
        assertEquals("506401452301100000", HEX.formatHex(VirtualSp.lastRequest()));
        assertArrayEquals(filled(16), out, "failure: nothing copied");
        // Java integers outside the three bytes are refused before anything is sent.
        int before = VirtualSp.requestCount();
        assertEquals(SDK_PARAMERR, TarvixJni.sdkDesfireReadData(1, 0x1000000, 16, out));
        assertEquals(SDK_PARAMERR, TarvixJni.sdkDesfireWriteData(1, -1, 1, new byte[1]));
        assertEquals(SDK_PARAMERR, TarvixJni.sdkDesfireWriteData(1, 0, 2, new byte[1]), "length beyond the array");
        assertEquals(before, VirtualSp.requestCount());
    }

    @Test
    void uidAndLists() {
        cardWithFile();
        byte[] uid = filled(10);
        assertEquals(0, TarvixJni.sdkDesfireGetCardUID(uid));
        assertEquals("07041E2D3C4B5A80" + "5A5A", HEX.formatHex(uid));
        byte[] ids = filled(8);
        int[] len = {-1};
        assertEquals(0, TarvixJni.sdkDesfireGetFileIDs(ids, len));
        assertEquals(1, len[0]);
        assertEquals("015A", HEX.formatHex(ids, 0, 2));
        assertEquals(RF_ERR_BASE - CARD_AUTH, TarvixJni.sdkDesfireAuthenticateAES(0, filled(16), 16));
        assertEquals(SDK_PARAMERR, TarvixJni.sdkDesfireAuthenticateAES(0, KEY0, 17), "length beyond the key array");
    }
}
