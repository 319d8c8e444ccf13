package com.pos.base;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import com.pos.TarvixSysJni;
import java.util.Arrays;
import java.util.HexFormat;
import org.junit.jupiter.api.Test;

/** The Mifare and NTAG entry points in a real JVM against virtual cards in the virtual SP's field. */
class MifareTest extends FieldCards {
    private static final int SDK_PARAMERR = -1002;
    private static final int RF_ERR_BASE = -1300;
    private static final int ST_AUTH_FAILED = 0x10;
    private static final HexFormat HEX = HexFormat.of().withUpperCase();
    private static final byte[] KEY_FF = HEX.parseHex("FFFFFFFFFFFF");


    @Test
    void classicBlockWrittenThroughOneClassReadsBackThroughTheOther() {
        present("mifare1k");
        byte[] block = filled(16);
        assertEquals(RF_ERR_BASE - ST_AUTH_FAILED, TarvixJni.sdkMifVerifyKey(0x60, 4, new byte[6], 6), "wrong key");
        assertEquals(SDK_PARAMERR, TarvixJni.sdkMifVerifyKey(0x60, 4, KEY_FF, 7), "length beyond the key array");
        assertEquals(0, TarvixJni.sdkMifVerifyKey(0x60, 4, KEY_FF, 6));
        byte[] data = HEX.parseHex("00112233445566778899AABBCCDDEEFF");
        assertEquals(SDK_PARAMERR, TarvixJni.sdkMifWriteBlock(5, new byte[15]), "a block is 16 bytes");
        assertEquals(0, TarvixJni.sdkMifWriteBlock(5, data));
        assertEquals(0, TarvixSysJni.sdkMifReadBlock(5, block));
        assertArrayEquals(data, block);

        assertEquals(0, TarvixJni.sdkMifWriteBlock(6, HEX.parseHex("0A000000F5FFFFFF0A00000006F906F9")));
        assertEquals(0, TarvixJni.sdkMifValueOperate(6, 0xC0, 15));
        int[] v = {0};
        assertEquals(0, TarvixJni.sdkMifReadValue(6, v));
        assertEquals(-5, v[0]);
    }

    @Test
    void outputsStayUntouchedOnFailure() {
        present("mifare1k");
        byte[] block = filled(16);
        assertEquals(RF_ERR_BASE - 0x11, TarvixJni.sdkMifReadBlock(4, block), "not authenticated");
        assertArrayEquals(filled(16), block);
        int[] v = {7};
        assertEquals(RF_ERR_BASE - 0x11, TarvixJni.sdkMifReadValue(4, v));
        assertEquals(7, v[0]);
    }

    @Test
    void plusLevelThreeWriteCopiesBackOnlyOnSuccessAndWithinTheArray() {
        present("mfplus-l3");
        byte[] key = filled(16);
        Arrays.fill(key, (byte) 0xFF);
        assertEquals(0, TarvixJni.sdkMfPlusFirstAuthen(0x4002, key));
        byte[] data = HEX.parseHex("000102030405060708090A0B0C0D0E0F");
        byte[] sent = data.clone();
        assertEquals(0, TarvixJni.sdkMfPlusL3Write(4, 16, data));
        assertArrayEquals(sent, data, "the card answers nothing: the array keeps its bytes");
        byte[] out = filled(40);
        assertEquals(0, TarvixJni.sdkMfPlusL3Read(4, 1, out));
        assertArrayEquals(sent, Arrays.copyOf(out, 16));
        assertEquals(FILL, out[16], "only count x 16 bytes");
        assertEquals(SDK_PARAMERR, TarvixJni.sdkMfPlusL3Write(4, 17, data), "count beyond the array");
        assertEquals(RF_ERR_BASE - 0x11, TarvixJni.sdkMfPlusL3Read(8, 1, out));
        assertEquals(FILL, out[16]);
    }

    @Test
    void ntagFastReadCopiesAsManyBytesAsItReports() {
        present("ntag215");
        byte[] version = filled(8);
        assertEquals(0, TarvixJni.sdkNtagVersion(version));
        assertEquals("0004040201001103", HEX.formatHex(version));
        assertEquals(0, TarvixJni.sdkNtagFastWrite(4, HEX.parseHex("CAFEBABE")));
        byte[] out = filled(12);
        int[] len = {0};
        assertEquals(0, TarvixJni.sdkNtagFastRead(4, 5, out, len));
        assertEquals(8, len[0]);
        assertEquals("CAFEBABE00000000" + "5A5A5A5A", HEX.formatHex(out));
    }
}
