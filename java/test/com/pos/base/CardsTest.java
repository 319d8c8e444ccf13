package com.pos.base;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.pos.TarvixSysJni;
import com.pos.sdk.emv.base.NalvoJni;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.HexFormat;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/** The card-reader entry points in a real JVM, against virtual cards in the virtual SP on its pty. */
class CardsTest {
    private static final int SDK_PARAMERR = -1002;
    private static final int SDK_LOCKTIMEOUT = -2;
    private static final int ICC_ERR_BASE = -1200;
    private static final int RF_ERR_BASE = -1300;
    private static final int ST_NO_CARD = 1;
    private static final int ST_CARD_MUTE = 3;
    private static final int FIELD = -1;
    private static final byte FILL = 0x5A;
    private static final HexFormat HEX = HexFormat.of().withUpperCase();

    private static final String SELECT_PSE = "00A404000E315041592E5359532E444446303100";
    private static final String PSE_FCI = "6F1A840E315041592E5359532E4444463031A5088801015F2D02656E";
    private static final String SELECT_PPSE = "00A404000E325041592E5359532E444446303100";
    private static final String PPSE_FCI =
            "6F23840E325041592E5359532E4444463031A511BF0C0E610C4F07A0000000031010870101";
    private static final String EMV_ATR = "3B6E000080318066B08412016E0183009000";

    @BeforeAll
    static void start() throws Exception {
        VirtualSp.onUartPlatform();
        assertEquals(0, TarvixJni.sdkSysInit());
    }

    @AfterEach
    void emptyTheReaders() {
        for (int slot = 0; slot < 4; slot++) VirtualSp.insertCard(slot, "");
        VirtualSp.insertCard(FIELD, "");
        VirtualSp.failResets(0, 0);
    }

    static byte[] filled(int n) {
        byte[] b = new byte[n];
        Arrays.fill(b, FILL);
        return b;
    }

    static byte[] hex(String s) {
        return HEX.parseHex(s);
    }

    static String hex(byte[] b, int n) {
        return HEX.formatHex(b, 0, n);
    }

    static void assertUntouched(byte[] b, String what) {
        assertArrayEquals(filled(b.length), b, what);
    }

    @Test
    void iccResetIsTriedOnceMoreAfterAFailure() {
        record Case(String what, int failing, int expected, int requests) {}
        Case[] cases = {
            new Case("answers at once", 0, 0, 1),
            new Case("mute once, answers the second reset", 1, 0, 2),
            new Case("mute twice: the second failure is returned", 2, ICC_ERR_BASE - ST_CARD_MUTE, 2),
        };
        assertTrue(VirtualSp.insertCard(0, "emv"));
        for (Case c : cases) {
            VirtualSp.failResets(c.failing, ST_CARD_MUTE);
            byte[] atr = filled(40);
            int[] len = {-7};
            int before = VirtualSp.requestCount();
            assertEquals(c.expected, TarvixJni.sdkIccReset(0, atr, len), c.what);
            assertEquals(c.requests, VirtualSp.requestCount() - before, c.what + ": reset requests");
            if (c.expected == 0) {
                assertEquals(EMV_ATR.length() / 2, len[0], c.what);
                assertEquals(EMV_ATR, hex(atr, len[0]), c.what);
                assertEquals(FILL, atr[len[0]], c.what + ": nothing past the ATR");
            } else {
                assertUntouched(atr, c.what);
                assertEquals(-7, len[0], c.what);
            }
        }
    }

    @Test
    void iccApduResponseIsCopiedBackWithItsLength() {
        assertTrue(VirtualSp.insertCard(0, "emv"));
        byte[] atr = new byte[40];
        int[] len = {0};
        assertEquals(0, TarvixJni.sdkIccReset(0, atr, len));

        byte[] apdu = hex(SELECT_PSE);
        byte[] rsp = filled(300);
        len[0] = -7;
        assertEquals(0, TarvixJni.sdkIccExchangeAPDU(0, apdu, apdu.length, rsp, len));
        assertEquals(PSE_FCI + "9000", hex(rsp, len[0]));
        assertEquals(FILL, rsp[len[0]], "nothing past the response");

        // Refused before anything is sent, or by the reader: the Java arrays stay as they were.
        record Case(String what, int slot, int apduLen, int expected) {}
        Case[] cases = {
            new Case("length beyond the APDU array", 0, apdu.length + 1, SDK_PARAMERR),
            new Case("empty slot", 1, apdu.length, ICC_ERR_BASE - ST_NO_CARD),
        };
        for (Case c : cases) {
            byte[] out = filled(300);
            int[] outLen = {-7};
            assertEquals(c.expected, TarvixJni.sdkIccExchangeAPDU(c.slot, apdu, c.apduLen, out, outLen), c.what);
            assertUntouched(out, c.what);
            assertEquals(-7, outLen[0], c.what);
        }
    }

    @Test
    void contactlessSearchReportsTheCardAndItsApduAnswers() {
        assertEquals(0, TarvixJni.sdkRfPowerOn());
        byte[] type = filled(1), uidLen = filled(1), uid = filled(63), infoLen = filled(1), info = filled(63);
        assertEquals(RF_ERR_BASE - ST_NO_CARD, TarvixJni.sdkRfSearchCard(0, type, uidLen, uid, infoLen, info),
                "empty field");
        for (byte[] b : new byte[][] {type, uidLen, uid, infoLen, info}) assertUntouched(b, "empty field");

        assertTrue(VirtualSp.insertCard(FIELD, "emv"));
        assertEquals(0, TarvixJni.sdkRfSearchCard(0, type, uidLen, uid, infoLen, info));
        assertEquals(0x0A, type[0]);
        assertEquals(7, uidLen[0]);
        assertEquals("04A25B1A7C3D80", hex(uid, 7));
        assertEquals(FILL, uid[7], "only the UID's bytes");
        assertEquals(3, infoLen[0]);
        assertEquals("440020", hex(info, 3));

        byte[] apdu = hex(SELECT_PPSE);
        byte[] rsp = filled(600);
        int[] len = {-7};
        assertEquals(0, TarvixJni.sdkRfExchangeAPDU(apdu, apdu.length, rsp, len));
        assertEquals(PPSE_FCI + "9000", hex(rsp, len[0]));
        assertEquals(FILL, rsp[len[0]]);
        assertEquals(0, TarvixSysJni.sdkRfPowerDown());
    }

    @Test
    void thaiIdResultIsTheLowByteAndFieldsAreCopiedOnlyOnSuccess() {
        record Case(String what, String kind, int expected) {}
        Case[] cases = {
            new Case("card read", "thaiid", 0),
            new Case("applet found with class byte 04", "thaiid-class04", 0),
            new Case("applet refused with every class byte", "thaiid-refusing", 225),
            new Case("empty slot: -1201 as its low byte", "", (ICC_ERR_BASE - ST_NO_CARD) & 0xFF),
        };
        for (Case c : cases) {
            assertTrue(VirtualSp.insertCard(1, c.kind), c.what);
            byte[] f1 = filled(13), f2 = filled(209), f3 = filled(100), f4 = filled(18);
            assertEquals(c.expected, TarvixJni.sdkGetThailandIDInfo(1, f1, f2, f3, f4), c.what);
            if (c.expected == 0) {
                assertEquals("1103700012345", new String(f1, StandardCharsets.US_ASCII), c.what);
                assertTrue(new String(f2, StandardCharsets.US_ASCII).startsWith("#MR.#SOMCHAI##RAKTHAI  "), c.what);
                assertTrue(new String(f3, StandardCharsets.US_ASCII).startsWith("99 MOO 1#SUKHUMVIT"), c.what);
                assertEquals("25300101M25700101 ", new String(f4, StandardCharsets.US_ASCII), c.what);
            } else {
                for (byte[] b : new byte[][] {f1, f2, f3, f4}) assertUntouched(b, c.what);
            }
        }
    }

    @Test
    void thaiIdPhotoArrivesWhole() {
        assertTrue(VirtualSp.insertCard(0, "thaiid"));
        byte[] f1 = new byte[13], f2 = new byte[209], f3 = new byte[100], f4 = new byte[18];
        byte[] photo = filled(5100);
        assertEquals(0, TarvixJni.sdkGetThailandIDInfoWithPhoto(0, f1, f2, f3, f4, photo));
        // The virtual card's patterned photograph: a chunk at a wrong offset would show.
        for (int i = 0; i < photo.length; i++) assertEquals((byte) (i * 7 + i / 255), photo[i], "photo byte " + i);
    }

    /** The kernel's initialisation starts the device library with the SP's challenge, an exchange like any other. */
    @Test
    void theKernelsInitialisationWaitsForTheProcessLock() throws Exception {
        LockHolder held = new LockHolder();
        try {
            int before = VirtualSp.requestCount();
            NalvoJni.sdkEmvCoreInit();
            assertEquals(before, VirtualSp.requestCount(), "no challenge while another process holds the lock");
        } finally {
            held.close();
        }
        int before = VirtualSp.requestCount();
        NalvoJni.sdkEmvCoreInit();
        assertTrue(VirtualSp.requestCount() > before, "the challenge once the lock is free");
    }

    @Test
    void sysContactCardMethodsRunWithoutTheProcessLock() throws Exception {
        assertTrue(VirtualSp.insertCard(0, "emv"));
        LockHolder held = new LockHolder();
        try {
            byte[] atr = filled(40);
            int[] len = {0};
            assertEquals(SDK_LOCKTIMEOUT, TarvixJni.sdkIccGetStatus(0), "the application class waits for the lock");
            assertEquals(SDK_LOCKTIMEOUT, TarvixJni.sdkIccReset(0, atr, len));
            assertUntouched(atr, "no reset behind the lock");

            assertEquals(0, TarvixSysJni.sdkIccGetStatus(0));
            assertEquals(0, TarvixSysJni.sdkIccReset(0, atr, len));
            assertEquals(EMV_ATR, hex(atr, len[0]));
            byte[] apdu = hex(SELECT_PSE);
            byte[] rsp = new byte[300];
            assertEquals(0, TarvixSysJni.sdkIccExchangeAPDU(0, apdu, apdu.length, rsp, len));
            assertEquals(PSE_FCI + "9000", hex(rsp, len[0]));
            assertEquals(0, TarvixSysJni.sdkIccPowerDown(0));
            assertEquals(SDK_LOCKTIMEOUT, TarvixSysJni.sdkRfPowerOn(), "the contactless methods keep the lock");
        } finally {
            held.close();
        }
    }
}
