package com.pos.sdk.emv;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.pos.base.TarvixJni;
import com.pos.sdk.emv.base.NalvoJni;
import java.nio.file.Files;
import java.util.concurrent.atomic.AtomicInteger;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * A signed virtual card read through the kernel's own steps, with the terminal set up from Java objects:
 * APDUs through the device library and the virtual SP, or through the app's APDU callback.
 */
class CardReadTest {
    @BeforeAll
    static void start() throws Exception {
        EmvProbe.startSp();
    }

    @AfterEach
    void restore() throws Exception {
        NalvoJni.setCallbacks(null);
        EmvProbe.insertCard(0, "");
        CallbackTest.init(NalvoJni.class, 0, 0);
    }

    @ParameterizedTest
    @ValueSource(strings = {"device library", "app callback"})
    void aDdaCardIsSelectedReadAndAuthenticated(String route) throws Exception {
        EmvProbe.insertCard(0, "emv-dda");
        // RID | index | modulus | exponent | checksum, as an acquirer hands the CA key over.
        String line = Files.readString(EmvProbe.sysroot().resolve("emv-capk"));
        String[] ca = EmvProbe.caFields(line);

        AtomicInteger hostApdus = new AtomicInteger();
        boolean viaApp = route.equals("app callback");
        CallbackTest.init(NalvoJni.class, viaApp ? 1 : 0, 0); // initialises the device library too
        assertEquals(0, TarvixJni.sdkIccReset(0, new byte[64], new int[1]));
        NalvoJni.setCallbacks(new EmvCallbacks() {
            @Override
            public byte[] onExchangeApdu(byte[] apdu) {
                hostApdus.incrementAndGet();
                return CallbackTest.toCard(apdu);
            }
        });

        NalvoJni.sdkEmvDelAllApp();
        assertEquals(0, NalvoJni.sdkEmvAddApp(ParamTlvTest.visa("A0000000031010")));
        NalvoJni.sdkEmvDelAllCapk();
        assertEquals(0, NalvoJni.sdkEmvAddCapk(EmvProbe.caKey(line, null)));
        byte[] tlv = new byte[1024];
        int[] len = {0};
        assertEquals(0, NalvoJni.sdkEmvGetCapkTLVList(0, tlv, len));
        byte[] checksum = new byte[20];
        assertEquals(0, NalvoJni.sdkEmvFindTLV(tlv, len[0], 0xDF03, checksum, len));
        assertEquals(ca[4], EmvProbe.hex(checksum, 0, 20), "the library's checksum is the acquirer's");

        EmvTransParam p = new EmvTransParam();
        p.amountAuth = "000000000100";
        p.amountOther = "000000000000";
        p.transDate = "251221";
        p.transTime = "120000";
        p.transNo = "00000001";
        NalvoJni.sdkEmvTransParamInit(p);

        assertArrayEquals(new int[] {0, 0, 0, 0}, EmvProbe.readCard(), route);
        String[] track2 = {null};
        String[] pan = {null};
        assertEquals(0, NalvoJni.sdkEmvGetTrack2AndPAN(track2, pan));
        assertTrue(pan[0].matches("\\d{13,19}"), pan[0]);
        assertTrue(track2[0].startsWith(pan[0] + "="), track2[0]);
        byte[] v = new byte[300];
        assertEquals(0, NalvoJni.sdkEmvGetTLVData(0x95, v, len));
        assertEquals(0, v[0] & (0x80 | 0x08), "offline data authentication performed, DDA not failed: " + EmvProbe.hex(v, 0, 5));
        assertEquals(0, NalvoJni.sdkEmvGetTLVData(0x9B, v, len));
        assertEquals(0x80, v[0] & 0x80, "TSI: offline data authentication performed");
        if (viaApp) assertTrue(hostApdus.get() >= 5, "every APDU went through the app: " + hostApdus.get());
        else assertEquals(0, hostApdus.get());
    }
}
