package com.pos.sdk.emv;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.pos.base.TarvixJni;
import com.pos.sdk.emv.base.NalvoJni;
import java.nio.file.Files;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Whole contactless taps run from Java through {@code sdkEmvQTransPreProc} and {@code sdkEmvQTrans}: a
 * virtual qPBOC card answering through the app's APDU callback or its NFC channel ({@code sdkEmvTransmit}).
 */
class ContactlessTapTest {
    static final String AID = "A000000333010101";

    @BeforeAll
    static void start() throws Exception {
        EmvProbe.startSp();
    }

    @AfterEach
    void restore() throws Exception {
        NalvoJni.setCallbacks(null);
        CallbackTest.init(NalvoJni.class, 0, 0);
    }

    // A GPO answer of the card with its decision in IAD byte 5 (10 TC, 20 ARQC, 00 AAC) and a CTQ.
    static String gpo(String iad5, String ctq) {
        return "gpo 77( 82( 20 00 ) 94( 08 01 01 01 10 01 02 00 18 01 01 00 ) 9F36( 00 05 ) "
                + "9F26( 11 22 33 44 55 66 77 88 ) 9F10( 07 01 01 03 " + iad5 + " 00 00 ) 57( ${PAN} D4 91 22 01 ) "
                + "9F6C( " + ctq + " ) 9F69( 01 11 22 33 44 00 00 00 ) 9F5D( 00 00 00 01 00 00 ) )";
    }

    /** A reader with contactless limits 1000.00 / 500.00 / 300.00, the card's CA key, the card in the field. */
    static AtomicInteger reader(String extra, int nativeNfc) throws Exception {
        String capk = EmvProbe.cardFromProfile("ppse_qpboc", extra);
        EmvTermParam.rfTxnLmtFlg = 1;
        EmvTermParam.rfFLmtFlg = 1;
        EmvTermParam.rfCVMLmtFlg = 1;
        CallbackTest.init(NalvoJni.class, 1, nativeNfc);
        loadReader(capk);
        AtomicInteger exchanges = new AtomicInteger();
        AtomicInteger transmits = new AtomicInteger();
        NalvoJni.setCallbacks(new EmvCallbacks() {
            @Override
            public byte[] onExchangeApdu(byte[] apdu) {
                exchanges.incrementAndGet();
                return EmvProbe.toProfileCard(apdu);
            }

            @Override
            public byte[] onTransmit(byte[] apdu) {
                transmits.incrementAndGet();
                return EmvProbe.toProfileCard(apdu);
            }
        });
        return nativeNfc == 1 ? transmits : exchanges;
    }

    /** The qPBOC application with those limits and the card's CA key (its line), in place of any others. */
    static void loadReader(String capk) {
        NalvoJni.sdkEmvDelAllApp();
        EmvApp app = new EmvApp();
        app.aid = AID;
        app.selFlag = 1;
        app.floorLimit = 50000;
        app.clTransLimit = "000000100000";
        app.clOfflineLimit = "000000050000";
        app.clCVMLimit = "000000030000";
        assertEquals(0, NalvoJni.sdkEmvAddApp(app));
        NalvoJni.sdkEmvDelAllCapk();
        // The chain signs the card whatever RID its line names.
        assertEquals(0, NalvoJni.sdkEmvAddCapk(EmvProbe.caKey(capk, AID.substring(0, 10))));
    }

    static void tapParams(String amount) {
        EmvTransParam p = new EmvTransParam();
        p.transKernalType = 1;
        p.readerTTQ = "26000080";
        p.amountAuth = amount;
        p.amountOther = "000000000000";
        p.transDate = "251221";
        p.transTime = "120000";
        p.transNo = "00000002";
        NalvoJni.sdkEmvTransParamInit(p);
    }

    static String tag(int tag) {
        return ContactPayTest.tag(tag);
    }

    static Stream<Arguments> taps() {
        // name, card lines, NFC channel, amount, result, CVM, 9F27, 8A, return
        return Stream.of(
                Arguments.of("TC offline, app callback", "", 0, "000000001000", 0, 0x40, 0x00, "40", "5931"),
                Arguments.of("TC offline, NFC channel", "", 1, "000000001000", 0, 0x40, 0x00, "40", "5931"),
                Arguments.of("ARQC goes online", gpo("20", "00 00"), 0, "000000001000", 0, 0x80, 0x00, "80", ""),
                Arguments.of("online PIN asked by the card", gpo("20", "80 00"), 1, "000000001000", 0, 0x80, 0x80,
                        "80", ""),
                Arguments.of("over the floor limit", gpo("20", "00 00"), 0, "000000060000", 0, 0x80, 0x00, "80", ""),
                // The result comes with the failure too.
                Arguments.of("bad fDDA signature declines", "gpo-fdda 12 4 10 bad", 0, "000000001000", -17, 0x00, 0x00,
                        "40", "5A31"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("taps")
    void aWholeTapFromJava(String name, String extra, int nfc, String amount, int wantRet, int wantResult, int wantCvm,
            String wantCid, String wantArc) throws Exception {
        AtomicInteger apdus = reader(extra, nfc);
        tapParams(amount);
        assertEquals(0, NalvoJni.sdkEmvQTransPreProc(EmvProbe.hex(amount)));
        byte[] balance = new byte[6];
        byte[] result = {(byte) 0xEE};
        byte[] cvm = {(byte) 0xEE};
        assertEquals(wantRet, NalvoJni.sdkEmvQTrans(balance, result, cvm));
        assertEquals(wantResult, result[0] & 0xFF, "transaction result");
        assertEquals(wantCvm, cvm[0] & 0xFF, "CVM");
        assertEquals(wantCid, tag(0x9F27));
        if (!wantArc.isEmpty()) assertEquals(wantArc, tag(0x8A));
        if (wantRet == 0 && wantResult == 0x40) {
            assertEquals("000000010000", EmvProbe.hex(balance, 0, 6), "available offline amount");
            assertEquals("0000000000", tag(0x95));
        }
        assertTrue(apdus.get() >= 3, "PPSE, SELECT and GPO went through the host: " + apdus.get());
    }

    static Stream<Arguments> preProcessing() {
        return Stream.of(
                Arguments.of("within the limits", EmvProbe.hex("000000001000"), 0),
                Arguments.of("above every transaction limit", EmvProbe.hex("000000200000"), -24),
                Arguments.of("amount of 5 bytes", EmvProbe.hex("0000001000"), -3),
                Arguments.of("no amount", null, -3));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("preProcessing")
    void preProcessingChecksTheAmount(String name, byte[] amount, int want) throws Exception {
        reader("", 0);
        tapParams("000000001000");
        assertEquals(want, NalvoJni.sdkEmvQTransPreProc(amount));
    }

    @Test
    void aTapThroughTheDeviceLibrary() throws Exception {
        EmvProbe.insertCard(-1, "emv-pay:ppse_qpboc");
        try {
            String capk = Files.readString(EmvProbe.sysroot().resolve("emv-capk"));
            reader("", 0); // the in-process card only provides the terminal set-up here
            NalvoJni.sdkEmvDelAllCapk();
            assertEquals(0, NalvoJni.sdkEmvAddCapk(EmvProbe.caKey(capk, AID.substring(0, 10))));
            CallbackTest.init(NalvoJni.class, 0, 0);
            NalvoJni.setCallbacks(null);
            assertEquals(0, TarvixJni.sdkRfPowerOn());
            assertEquals(0, TarvixJni.sdkRfSearchCard(0, new byte[1], new byte[1], new byte[16], new byte[1],
                    new byte[64]));
            assertEquals(0, TarvixJni.sdkRfCpuReset(new int[1], new byte[64]));
            tapParams("000000001000");
            byte[] balance = new byte[6];
            byte[] result = {(byte) 0xEE};
            byte[] cvm = {(byte) 0xEE};
            assertEquals(0, NalvoJni.sdkEmvQTrans(balance, result, cvm));
            assertEquals(0x40, result[0] & 0xFF);
            assertEquals(0, cvm[0]);
            assertEquals("40", tag(0x9F27));
            assertEquals("000000010000", EmvProbe.hex(balance, 0, 6));
        } finally {
            TarvixJni.sdkRfPowerDown();
            EmvProbe.insertCard(-1, "");
        }
    }

    @Test
    void shortOutputsRunNoTap() throws Exception {
        AtomicInteger apdus = reader("", 0);
        tapParams("000000001000");
        byte[] result = {(byte) 0xEE};
        assertEquals(-3, NalvoJni.sdkEmvQTrans(new byte[5], result, new byte[1]));
        assertEquals(-3, NalvoJni.sdkEmvQTrans(new byte[6], result, null));
        assertEquals((byte) 0xEE, result[0]);
        assertEquals(0, apdus.get());
    }
}
