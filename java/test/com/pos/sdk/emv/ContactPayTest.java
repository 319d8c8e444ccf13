package com.pos.sdk.emv;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.pos.base.TarvixJni;
import com.pos.sdk.emv.base.NalvoJni;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Whole contact payments run from Java through {@code sdkEmvTrans}: a signed payment card in the simulator's
 * slot, its APDUs through the device library or through the app's APDU callback, the PIN, card-number and
 * online callbacks answered by the test, the online step answered by the simulator's issuer.
 */
class ContactPayTest {
    static final String DEVICE = "device library";
    static final String APP = "app callback";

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

    /** The terminal application for A0000000031010 (no random selection) and the card's CA key. */
    static void loadTerminal(String capkLine) {
        NalvoJni.sdkEmvDelAllApp();
        EmvApp app = ParamTlvTest.visa("A0000000031010");
        app.targetPer = 0;
        app.maxTargetPer = 0;
        assertEquals(0, NalvoJni.sdkEmvAddApp(app));
        NalvoJni.sdkEmvDelAllCapk();
        assertEquals(0, NalvoJni.sdkEmvAddCapk(EmvProbe.caKey(capkLine, null)));
    }

    static void transaction(String amount) {
        EmvTransParam p = new EmvTransParam();
        p.amountAuth = amount;
        p.amountOther = "000000000000";
        p.transDate = "251221";
        p.transTime = "120000";
        p.transNo = "00000001";
        NalvoJni.sdkEmvTransParamInit(p);
    }

    static String tag(int tag) {
        byte[] v = new byte[300];
        int[] len = {0};
        if (NalvoJni.sdkEmvGetTLVData(tag, v, len) != 0) return "";
        return EmvProbe.hex(v, 0, len[0]);
    }

    /** A cardholder and an acquirer host: what each callback was asked, in order. */
    static final class Host implements EmvCallbacks {
        final List<String> asked = new ArrayList<>();
        final List<byte[]> pinArrays = new ArrayList<>();
        final boolean viaApp;
        final int decision; // issuer decision, -1: host unreachable
        int confirm = 0;
        int apdus = 0;

        Host(boolean viaApp, int decision) {
            this.viaApp = viaApp;
            this.decision = decision;
        }

        @Override
        public int onInputPin(byte kind) {
            asked.add("pin " + kind);
            byte[] pin = {'1', '2', '3', '4'};
            pinArrays.add(pin);
            NalvoJni.sdkEmvSetPinBlock(pin);
            return 0;
        }

        @Override
        public int onConfirmCardNo(String pan) {
            asked.add("confirm " + pan.length());
            return confirm;
        }

        @Override
        public int onOnlineProc() {
            asked.add("online");
            if (decision < 0) return -1;
            byte[] answer = EmvProbe.issuerAnswer(decision, decision == 3);
            byte[] code = Arrays.copyOf(answer, 2);
            byte[] tlv = Arrays.copyOfRange(answer, 2, answer.length);
            return NalvoJni.sdkEmvSeparateOnlineResp(code, tlv, tlv.length);
        }

        @Override
        public byte[] onExchangeApdu(byte[] apdu) {
            apdus++;
            return CallbackTest.toCard(apdu);
        }
    }

    static Stream<Arguments> payments() {
        // route, profile, amount, issuer decision (-1 unreachable, 3 approve with a PIN unblock script),
        // result, 9F27, 8A as text, callbacks asked
        List<Arguments> rows = new ArrayList<>();
        for (String route : List.of(DEVICE, APP)) {
            rows.add(Arguments.of(route, "pay_offline", "000000000800", -1, 0x40, 0x40, "Y1", "confirm 16, pin 1"));
            rows.add(Arguments.of(route, "pay_online", "000000200000", 0, 0x40, 0x40, "00", "confirm 16, pin 1, online"));
        }
        rows.add(Arguments.of(DEVICE, "pay_online", "000000200000", 1, 0x00, 0x00, "05", "confirm 16, pin 1, online"));
        rows.add(Arguments.of(DEVICE, "pay_online_decline", "000000200000", 0, 0x00, 0x00, "05",
                "confirm 16, pin 1, online"));
        rows.add(Arguments.of(DEVICE, "pay_scripts", "000000200000", 3, 0x40, 0x40, "00", "confirm 16, pin 1, online"));
        rows.add(Arguments.of(DEVICE, "pay_online", "000000200000", -1, 0x00, 0x00, "Z3", "confirm 16, pin 1, online"));
        return rows.stream();
    }

    @ParameterizedTest(name = "{0} {1} {2} issuer {3}")
    @MethodSource("payments")
    void aWholePaymentFromJava(String route, String profile, String amount, int decision, int wantResult, int wantCid,
            String wantArc, String wantAsked) throws Exception {
        boolean viaApp = route.equals(APP);
        EmvProbe.insertCard(0, "emv-pay:" + profile);
        CallbackTest.init(NalvoJni.class, viaApp ? 1 : 0, 0);
        assertEquals(0, TarvixJni.sdkIccReset(0, new byte[64], new int[1]));
        loadTerminal(Files.readString(EmvProbe.sysroot().resolve("emv-capk")));
        transaction(amount);
        Host host = new Host(viaApp, decision);
        NalvoJni.setCallbacks(host);

        byte[] ecFlag = {(byte) 0xEE};
        byte[] balance = new byte[6];
        byte[] result = {(byte) 0xEE};
        EmvProbe.Log log = new EmvProbe.Log();
        assertEquals(0, NalvoJni.sdkEmvTrans(ecFlag, balance, result));
        assertTrue(log.since().contains("sdkEmvTrans() iRet =  0"), log.since());

        assertEquals(wantAsked, String.join(", ", host.asked));
        assertEquals(wantResult, result[0] & 0xFF, "transaction result");
        assertEquals(0, ecFlag[0]);
        assertEquals(String.format("%02X", wantCid), tag(0x9F27), "cryptogram information");
        assertEquals(wantArc, new String(EmvProbe.hex(tag(0x8A)), StandardCharsets.US_ASCII));
        assertEquals("410302", tag(0x9F34), "offline plaintext PIN, successful");
        String tvr = tag(0x95);
        String tsi = tag(0x9B);
        assertEquals(0, Integer.parseInt(tvr.substring(0, 2), 16) & 0x88, "DDA performed and not failed: " + tvr);
        assertEquals(0xE8, Integer.parseInt(tsi.substring(0, 2), 16) & 0xE8, "ODA, CVM, card and terminal risk: " + tsi);
        boolean online = host.asked.contains("online");
        assertEquals(online, (Integer.parseInt(tvr.substring(6, 8), 16) & 0x80) != 0, "floor limit exceeded: " + tvr);
        boolean answered = online && decision >= 0 && !profile.equals("pay_online_decline");
        assertEquals(answered ? 0x10 : 0, Integer.parseInt(tsi.substring(0, 2), 16) & 0x10, "issuer auth: " + tsi);
        assertEquals(0, Integer.parseInt(tvr.substring(8, 10), 16) & 0x40, "issuer authentication not failed: " + tvr);
        if (decision == 3) assertEquals("2000000011", tag(0xDF31), "the PIN unblock script ran");
        // The PIN never stays in the host's array.
        for (byte[] pin : host.pinArrays) assertArrayEquals(new byte[4], pin);
        if (viaApp) assertTrue(host.apdus >= 8, "every APDU went through the app: " + host.apdus);
        else assertEquals(0, host.apdus);
    }

    @Test
    void aRefusedCardNumberStopsBeforeAnyCryptogram() throws Exception {
        EmvProbe.insertCard(0, "emv-pay:pay_online");
        CallbackTest.init(NalvoJni.class, 0, 0);
        assertEquals(0, TarvixJni.sdkIccReset(0, new byte[64], new int[1]));
        loadTerminal(Files.readString(EmvProbe.sysroot().resolve("emv-capk")));
        transaction("000000200000");
        Host host = new Host(false, 0);
        host.confirm = -5;
        NalvoJni.setCallbacks(host);
        assertEquals(-5, NalvoJni.sdkEmvTrans(new byte[1], new byte[6], new byte[1]));
        assertEquals("confirm 16", String.join(", ", host.asked));
        assertEquals("", tag(0x9F27), "no GENERATE AC");
    }

    static Stream<Arguments> choices() {
        // the cardholder's answer, the application selected (4F)
        return Stream.of(
                Arguments.of(0, "A0000000041010"),
                Arguments.of(1, "A0000000031010"),
                Arguments.of(-1, ""));
    }

    @ParameterizedTest(name = "answer {0}")
    @MethodSource("choices")
    void theCardholderChoosesTheApplication(int choice, String wantAid) throws Exception {
        String capk = EmvProbe.cardFromProfile("two_apps", "");
        CallbackTest.init(NalvoJni.class, 1, 0);
        loadTerminal(capk);
        EmvApp second = ParamTlvTest.visa("A0000000041010");
        assertEquals(0, NalvoJni.sdkEmvAddApp(second));
        transaction("000000000100");
        List<String> names = new ArrayList<>();
        List<String> selected = new ArrayList<>();
        NalvoJni.setCallbacks(new EmvCallbacks() {
            @Override
            public int onSelApp(String[] offered) {
                names.addAll(List.of(offered));
                return choice;
            }

            @Override
            public byte[] onExchangeApdu(byte[] apdu) {
                if ((apdu[1] & 0xFF) == 0xA8) selected.add(tag(0x4F));
                return EmvProbe.toProfileCard(apdu);
            }
        });
        int ret = NalvoJni.sdkEmvTrans(new byte[1], new byte[6], new byte[1]);
        assertEquals(List.of("SECOND", "FIRST"), names, "by priority (87: 01 before 02)");
        // The application whose GET PROCESSING OPTIONS went to the card; none after a cancel.
        assertEquals(wantAid.isEmpty() ? List.of() : List.of(wantAid), selected, "ret " + ret);
        if (choice < 0) assertTrue(ret < 0, "a cancel ends the transaction: " + ret);
    }

    static Stream<Arguments> responseCodes() {
        return Stream.of(
                Arguments.of("two characters", "00".getBytes(StandardCharsets.US_ASCII), "", 0, "3030"),
                Arguments.of("the text ends at a zero byte", new byte[] {'0', '5', 0, '9', '9'}, "", 0, "3035"),
                Arguments.of("one character", "0".getBytes(StandardCharsets.US_ASCII), "", -38, ""),
                Arguments.of("three characters", "000".getBytes(StandardCharsets.US_ASCII), "", -38, ""),
                Arguments.of("no text, 8A among the issuer data", null, "8A023531", 0, "3531"),
                Arguments.of("no text, no 8A", null, "", -38, ""),
                Arguments.of("malformed issuer data", "00".getBytes(StandardCharsets.US_ASCII), "9103", -38, ""));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("responseCodes")
    void theIssuersAnswerCodeIsText(String name, byte[] code, String tlvHex, int want, String want8A) {
        NalvoJni.sdkEmvSetTLVData(0x8A, new byte[0], 0);
        byte[] tlv = EmvProbe.hex(tlvHex);
        assertEquals(want, NalvoJni.sdkEmvSeparateOnlineResp(code, tlv, tlv.length));
        if (want == 0) assertEquals(want8A, tag(0x8A));
    }

    // A card with a transaction log (SFI 11, two records) and an EC balance, answering in-process through the
    // app's APDU callback.
    static final String LOG_CARD = String.join("\n",
            "file A0000000031010",
            "fci 6F( 84( A0 00 00 00 03 10 10 ) A5( 50( \"LOG CARD\" ) 87( 01 ) BF0C( 9F4D( 0B 02 ) ) ) )",
            "gpo 77( 82( 7C 00 ) 94( 08 01 01 00 ) )",
            "record 1 1 5A( 47 61 73 90 01 01 00 10 ) 5F24( 49 12 31 ) 57( 47 61 73 90 01 01 00 10 D4 91 22 01 )"
                    + " 8C( 9F 02 06 ) 8D( 8A 02 )",
            "rawrecord 11 1 25 12 20 10 30 00 00 00 00 00 12 34 00 00 07",
            "rawrecord 11 2 25 12 21 09 15 00 00 00 00 01 00 00 01 00 08",
            "data 9F4F 9F4F( 9A 03 9F 21 03 9F 02 06 9C 01 9F 36 02 )",
            "data 9F51 9F51( 01 56 )",
            "data 9F79 9F79( 00 00 00 00 50 00 )",
            "");

    static void logCard(String text) throws Exception {
        String capk = EmvProbe.cardFromProfile(text, "");
        CallbackTest.init(NalvoJni.class, 1, 0);
        loadTerminal(capk);
        NalvoJni.setCallbacks(new EmvCallbacks() {
            @Override
            public byte[] onExchangeApdu(byte[] apdu) {
                return EmvProbe.toProfileCard(apdu);
            }
        });
    }

    @Test
    void theTransactionLogComesBackAsObjects() throws Exception {
        logCard(LOG_CARD);
        byte[] count = {(byte) 0xEE};
        EmvTransLog[] logs = new EmvTransLog[4];
        assertEquals(0, NalvoJni.sdkEmvReadTransLog(0, count, logs));
        assertEquals(2, count[0]);
        assertEquals("251220", logs[0].transDate);
        assertEquals("103000", logs[0].transTime);
        assertEquals("000000001234", logs[0].cardAMT);
        assertEquals("000000000000", logs[0].otherAMT, "not in the log format");
        assertEquals("0007", logs[0].cardATC);
        assertEquals(0, logs[0].transType);
        assertEquals("0000", logs[0].termCountry);
        assertEquals("0".repeat(82), logs[0].merchantName, "the whole field");
        assertEquals("251221", logs[1].transDate);
        assertEquals("000000010000", logs[1].cardAMT);
        assertEquals(1, logs[1].transType);
        assertEquals("0008", logs[1].cardATC);
        assertNull(logs[2]);
    }

    @Test
    void theTransactionLogStopsAtTheArraysLength() throws Exception {
        logCard(LOG_CARD);
        byte[] count = {0};
        EmvTransLog[] logs = new EmvTransLog[1];
        assertEquals(0, NalvoJni.sdkEmvReadTransLog(0, count, logs));
        assertEquals(1, count[0]);
        assertEquals("000000001234", logs[0].cardAMT);

        assertEquals(0, NalvoJni.sdkEmvReadTransLog(0, count, new EmvTransLog[0]));
        assertEquals(0, count[0]);
    }

    static Stream<Arguments> logFailures() {
        return Stream.of(
                Arguments.of("empty log", "BF0C( 9F4D( 0B 00 ) )", 1, -19),
                Arguments.of("no log entry", "BF0C( 9F12( \"X\" ) )", 1, -9),
                Arguments.of("no room for the count", "BF0C( 9F4D( 0B 02 ) )", 0, -3));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("logFailures")
    void aFailedLogReadWritesNothing(String name, String fci, int countRoom, int want) throws Exception {
        logCard(LOG_CARD.replace("BF0C( 9F4D( 0B 02 ) )", fci));
        byte[] count = new byte[countRoom];
        Arrays.fill(count, (byte) 0xEE);
        EmvTransLog[] logs = new EmvTransLog[2];
        assertEquals(want, NalvoJni.sdkEmvReadTransLog(0, count, logs));
        for (byte b : count) assertEquals((byte) 0xEE, b);
        assertNull(logs[0]);
    }

    @Test
    void balanceAndCardNumberServices() throws Exception {
        logCard(LOG_CARD);
        byte[] balance = new byte[6];
        Arrays.fill(balance, (byte) 0xEE);
        assertEquals(0, NalvoJni.sdkEmvBalanceQuery(0, balance));
        assertEquals("000000005000", EmvProbe.hex(balance, 0, 6));
        assertEquals(-3, NalvoJni.sdkEmvBalanceQuery(0, new byte[5]));

        String[] track2 = {null};
        String[] pan = {null};
        assertEquals(0, NalvoJni.sdkEmvReadPANProc(0, EmvProbe.hex("251221"), track2, pan));
        assertEquals("4761739001010010", pan[0]);
        assertTrue(track2[0].startsWith("4761739001010010="), track2[0]);
    }

    @Test
    void aFailedServiceLeavesTheOutputs() throws Exception {
        logCard(LOG_CARD.replace("A0 00 00 00 03 10 10", "A0 00 00 00 04 10 10").replace("A0000000031010",
                "A0000000041010"));
        byte[] balance = new byte[6];
        Arrays.fill(balance, (byte) 0xEE);
        assertTrue(NalvoJni.sdkEmvBalanceQuery(0, balance) < 0, "no application in common");
        for (byte b : balance) assertEquals((byte) 0xEE, b);
        String[] track2 = {"kept"};
        String[] pan = {"kept"};
        assertTrue(NalvoJni.sdkEmvReadPANProc(0, EmvProbe.hex("251221"), track2, pan) < 0);
        assertEquals("kept", track2[0]);
        assertEquals("kept", pan[0]);
    }
}
