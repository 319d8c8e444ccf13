package com.pos.sdk.emv;

import static com.pos.sdk.emv.EmvProbe.hex;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.pos.base.TarvixJni;
import com.pos.sdk.emv.base.NalvoJni;
import java.math.BigInteger;
import java.nio.charset.StandardCharsets;
import java.security.KeyPairGenerator;
import java.security.interfaces.RSAPrivateKey;
import java.security.interfaces.RSAPublicKey;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/**
 * The default callbacks of sdkEmvCoreInit answered from Java: PIN blocks, the APDU routes, application
 * choice, cardholder ID, card-number confirmation and online step, as the kernel calls them.
 */
class CallbackTest {
    private static final int NO_HOST = -2;
    private static final int PIN_ERR = -7;
    private static final int DATA_ERR = -9;
    private static final int EXCHANGE_ERR = -1;
    private static final byte UNTOUCHED = (byte) 0xA5;
    private static final String SELECT_AID = "00A4040007A000000003101000";

    /** What the Java side was asked, in order. */
    static final List<String> asked = new ArrayList<>();

    @BeforeAll
    static void start() throws Exception {
        EmvProbe.startSp();
        init(NalvoJni.class, 0, 0);
    }

    @AfterEach
    void restore() throws Exception {
        NalvoJni.setCallbacks(null);
        asked.clear();
        EmvProbe.insertCard(0, "");
    }

    /** Terminal parameters with the two APDU switches, through a package's sdkEmvCoreInit. */
    static void init(Class<?> pkg, int useCallBackApdu, int nativeNfcActive) throws Exception {
        EmvTermParam.ifd = "TERM0001";
        EmvTermParam.terminalCountry = "0156";
        EmvTermParam.termType = 0x22;
        EmvTermParam.termCapa = "E0F8C8";
        EmvTermParam.addTermCapa = "6000F0A001";
        EmvTermParam.tranCurrCode = "0156";
        EmvTermParam.ContactlessReaderCapa = 0x20;
        EmvTermParam.EnhancedReaderCapa = "D8B04000";
        EmvTermParam.printfDebugInfo = 1;
        EmvTermParam.useCallBackApdu = (byte) useCallBackApdu;
        EmvTermParam.nativeNfcActive = (byte) nativeNfcActive;
        pkg.getMethod("sdkEmvCoreInit").invoke(null);
    }

    /** A host whose PIN step hands over the given material and answers 0. */
    static EmvCallbacks pinHost(byte[] material) {
        return new EmvCallbacks() {
            @Override
            public int onInputPin(byte kind) {
                asked.add("pin " + kind);
                if (material != null) NalvoJni.sdkEmvSetPinBlock(material.clone());
                return 0;
            }
        };
    }

    static byte[] pinData(int kind, byte[] challenge, byte[] modulus, byte[] exponent, int[] ret) {
        byte[] out = new byte[256];
        ret[0] = EmvProbe.inputPin(kind, challenge, modulus, exponent, out);
        return out;
    }

    @Test
    void offlinePinBecomesAnIsoFormat2Block() {
        record Case(String pin, int expected, String block) {}
        Case[] cases = {
            new Case("1234", 0, "241234FFFFFFFFFF"),
            new Case("123456789012", 0, "2C123456789012FF"),
            new Case("12345", 0, "2512345FFFFFFFFF"),
            new Case("123", PIN_ERR, null),
            new Case("1234567890123", PIN_ERR, null),
            new Case("12a4", PIN_ERR, null),
            new Case("", PIN_ERR, null),
        };
        int[] ret = {0};
        for (Case c : cases) {
            NalvoJni.setCallbacks(pinHost(c.pin.getBytes(StandardCharsets.US_ASCII)));
            byte[] out = pinData(1, null, null, null, ret);
            assertEquals(c.expected, ret[0], c.pin);
            if (c.block != null) assertEquals(c.block, EmvProbe.hex(out, 0, 8), c.pin);
            else assertEquals(UNTOUCHED, out[0], "nothing written for " + c.pin);
        }
        // A 13-byte array with a terminator after four digits: the digits before it.
        NalvoJni.setCallbacks(pinHost(Arrays.copyOf("4321".getBytes(StandardCharsets.US_ASCII), 13)));
        assertEquals("244321FFFFFFFFFF", EmvProbe.hex(pinData(1, null, null, null, ret), 0, 8));
    }

    @Test
    void onlinePinBlockIsHandedOverAndTheMaterialIsUsedOnce() {
        byte[] block = hex("0412ACFFFFFFFF11");
        NalvoJni.setCallbacks(pinHost(block));
        int[] ret = {0};
        assertEquals("0412ACFFFFFFFF11", EmvProbe.hex(pinData(0, null, null, null, ret), 0, 8));
        assertEquals(0, ret[0]);
        // The host answers 0 without handing anything over: the earlier PIN is gone.
        NalvoJni.setCallbacks(pinHost(null));
        pinData(1, null, null, null, ret);
        assertEquals(PIN_ERR, ret[0]);
        assertEquals("000000000000", EmvProbe.hex(pinData(0, null, null, null, ret), 0, 6));
    }

    @Test
    void setPinBlockTakesThirteenBytesAndZeroesTheHostArray() {
        byte[] pin = "12345678901234567".getBytes(StandardCharsets.US_ASCII);
        NalvoJni.setCallbacks(new EmvCallbacks() {
            @Override
            public int onInputPin(byte kind) {
                NalvoJni.sdkEmvSetPinBlock(pin);
                NalvoJni.sdkEmvSetPinBlock(null); // ignored, not a crash; the material is wiped
                NalvoJni.sdkEmvSetPinBlock(Arrays.copyOf(pin, 17));
                return 0;
            }
        });
        int[] ret = {0};
        pinData(1, null, null, null, ret);
        assertEquals(PIN_ERR, ret[0], "thirteen digits are no PIN");
        assertArrayEquals(new byte[17], pin, "the host's array keeps no PIN");
    }

    @Test
    void theHostsOwnAnswerAndFailuresArePassedOn() {
        NalvoJni.setCallbacks(new EmvCallbacks() {
            @Override
            public int onInputPin(byte kind) {
                NalvoJni.sdkEmvSetPinBlock("1234".getBytes(StandardCharsets.US_ASCII));
                return -32;
            }
        });
        int[] ret = {0};
        byte[] out = pinData(1, null, null, null, ret);
        assertEquals(-32, ret[0]);
        assertEquals(UNTOUCHED, out[0]);
        NalvoJni.setCallbacks(null);
        assertEquals(-34, EmvProbe.inputPin(0, null, null, null, new byte[8]), "the default host has no PIN pad");
        NalvoJni.setCallbacks(new EmvCallbacks() {
            @Override
            public int onInputPin(byte kind) {
                throw new IllegalStateException("app fault");
            }
        });
        assertEquals(NO_HOST, EmvProbe.inputPin(0, null, null, null, new byte[8]), "an exception is cleared");
    }

    @Test
    void encipheredPinIsTheIccKeysPublicOperationOnTheEmvLayout() throws Exception {
        KeyPairGenerator gen = KeyPairGenerator.getInstance("RSA");
        gen.initialize(1024);
        var pair = gen.generateKeyPair();
        RSAPublicKey pub = (RSAPublicKey) pair.getPublic();
        byte[] modulus = unsigned(pub.getModulus(), 128);
        byte[] exponent = unsigned(pub.getPublicExponent(), 3);
        byte[] challenge = hex("1122334455667788");
        NalvoJni.setCallbacks(pinHost("1234".getBytes(StandardCharsets.US_ASCII)));
        int[] ret = {0};
        byte[] out = pinData(2, challenge, modulus, exponent, ret);
        assertEquals(0, ret[0]);
        BigInteger d = ((RSAPrivateKey) pair.getPrivate()).getPrivateExponent();
        byte[] plain = unsigned(new BigInteger(1, Arrays.copyOf(out, 128)).modPow(d, pub.getModulus()), 128);
        assertEquals("7F" + "241234FFFFFFFFFF" + "1122334455667788", EmvProbe.hex(plain, 0, 17));
        assertEquals(UNTOUCHED, out[128], "the PIN data is as long as the modulus");

        // Keys shorter than 7F, block, challenge and eight random bytes are refused.
        NalvoJni.setCallbacks(pinHost("1234".getBytes(StandardCharsets.US_ASCII)));
        out = pinData(2, challenge, Arrays.copyOf(modulus, 24), exponent, ret);
        assertEquals(PIN_ERR, ret[0]);
        assertEquals(UNTOUCHED, out[0]);
    }

    static byte[] unsigned(BigInteger v, int n) {
        byte[] b = v.toByteArray();
        byte[] out = new byte[n];
        int take = Math.min(b.length, n);
        System.arraycopy(b, b.length - take, out, n - take, take);
        return out;
    }

    /** An APDU to the card in contact slot 0 through the device library: the response, or null. */
    static byte[] toCard(byte[] apdu) {
        byte[] rsp = new byte[3088];
        int[] len = {0};
        if (TarvixJni.sdkIccExchangeAPDU(0, apdu, apdu.length, rsp, len) != 0) return null;
        return Arrays.copyOf(rsp, len[0]);
    }

    /** A host channel that records which method got each APDU and answers with `answer`. */
    static EmvCallbacks channel(byte[] answer) {
        return new EmvCallbacks() {
            @Override
            public byte[] onExchangeApdu(byte[] apdu) {
                asked.add("exchange " + EmvProbe.hex(apdu, 0, apdu.length));
                return answer;
            }

            @Override
            public byte[] onTransmit(byte[] apdu) {
                asked.add("transmit " + EmvProbe.hex(apdu, 0, apdu.length));
                return answer;
            }
        };
    }

    @Test
    void hostApdusGoToTransmitOnlyForContactlessWithNativeNfc() throws Exception {
        record Case(int useCallBack, int nfc, int kernelType, String method) {}
        Case[] cases = {
            new Case(1, 1, 1, "transmit"),
            new Case(1, 1, 0, "exchange"),
            new Case(1, 0, 1, "exchange"),
            new Case(1, 0, 0, "exchange"),
        };
        byte[] resp = new byte[300];
        int[] len = {0};
        for (Case c : cases) {
            init(NalvoJni.class, c.useCallBack, c.nfc);
            NalvoJni.setCallbacks(channel(hex("6F009000")));
            asked.clear();
            assertEquals(0, EmvProbe.exchange(c.kernelType, hex("00B2010C00"), resp, len), c.toString());
            assertEquals(List.of(c.method + " 00B2010C00"), asked, c.toString());
            assertEquals("6F009000", EmvProbe.hex(resp, 0, len[0]));
        }
        // Without the callback switch, native NFC takes contactless APDUs to the host as well.
        init(NalvoJni.class, 0, 1);
        NalvoJni.setCallbacks(channel(hex("9000")));
        asked.clear();
        assertEquals(0, EmvProbe.exchange(1, hex("00B2010C00"), resp, len));
        assertEquals(List.of("transmit 00B2010C00"), asked);
        init(NalvoJni.class, 0, 0);
    }

    @Test
    void hostResponsesOutsideTheBufferAreRefused() throws Exception {
        init(NalvoJni.class, 1, 0);
        byte[] resp = new byte[3100];
        int[] len = {0};
        record Case(String what, byte[] answer, int expected) {}
        Case[] cases = {
            new Case("null", null, EXCHANGE_ERR),
            new Case("one byte", hex("90"), EXCHANGE_ERR),
            new Case("a status word alone", hex("9000"), 0),
            new Case("the whole buffer", new byte[3088], 0),
            new Case("one byte more", new byte[3089], EXCHANGE_ERR),
        };
        for (Case c : cases) {
            NalvoJni.setCallbacks(channel(c.answer));
            assertEquals(c.expected, EmvProbe.exchange(0, hex(SELECT_AID), resp, len), c.what);
        }
        NalvoJni.setCallbacks(new EmvCallbacks() {
            @Override
            public byte[] onExchangeApdu(byte[] apdu) {
                throw new IllegalStateException("channel down");
            }
        });
        assertEquals(EXCHANGE_ERR, EmvProbe.exchange(0, hex(SELECT_AID), resp, len));
        init(NalvoJni.class, 0, 0);
    }

    @Test
    void theHostSeesNoPinInTheCommandOnceTheCallReturns() throws Exception {
        init(NalvoJni.class, 1, 0);
        byte[][] kept = new byte[1][];
        NalvoJni.setCallbacks(new EmvCallbacks() {
            @Override
            public byte[] onExchangeApdu(byte[] apdu) {
                kept[0] = apdu;
                return hex("9000");
            }
        });
        assertEquals(0, EmvProbe.exchange(0, hex("0020008008241234FFFFFFFFFF"), new byte[8], new int[1]));
        assertArrayEquals(new byte[13], kept[0]);
        init(NalvoJni.class, 0, 0);
    }

    @Test
    void contactApdusGoThroughTheDeviceLibraryAndTheVirtualSp() throws Exception {
        EmvProbe.insertCard(0, "emv");
        assertEquals(0, TarvixJni.sdkIccReset(0, new byte[64], new int[1]));
        byte[] resp = new byte[300];
        int[] len = {0};
        assertEquals(0, EmvProbe.exchange(0, hex(SELECT_AID), resp, len));
        String r = EmvProbe.hex(resp, 0, len[0]);
        assertTrue(r.startsWith("6F1D8407A0000000031010") && r.endsWith("9000"), r);
        EmvProbe.insertCard(0, "");
        assertEquals(EXCHANGE_ERR, EmvProbe.exchange(0, hex(SELECT_AID), resp, len), "card gone");
    }

    @Test
    void theHostChannelCanCarryApdusToACardThroughTheDeviceLibrary() throws Exception {
        init(NalvoJni.class, 1, 0);
        EmvProbe.insertCard(0, "emv");
        assertEquals(0, TarvixJni.sdkIccReset(0, new byte[64], new int[1]));
        NalvoJni.setCallbacks(new EmvCallbacks() {
            @Override
            public byte[] onExchangeApdu(byte[] apdu) {
                asked.add("card");
                return toCard(apdu);
            }
        });
        byte[] resp = new byte[300];
        int[] len = {0};
        assertEquals(0, EmvProbe.exchange(0, hex(SELECT_AID), resp, len));
        assertTrue(EmvProbe.hex(resp, 0, len[0]).startsWith("6F1D8407A0000000031010"));
        assertEquals(List.of("card"), asked);
        init(NalvoJni.class, 0, 0);
    }

    @Test
    void applicationNamesReachTheHostWhateverTheirBytes() {
        String[][] seen = new String[1][];
        NalvoJni.setCallbacks(new EmvCallbacks() {
            @Override
            public int onSelApp(String[] names) {
                seen[0] = names;
                return names.length - 1;
            }
        });
        byte[][] names = {"VISA CREDIT".getBytes(StandardCharsets.US_ASCII), {(byte) 0xC3, (byte) 0xFF, 0x41}};
        assertEquals(1, EmvProbe.selApp(names));
        assertEquals("VISA CREDIT", seen[0][0]);
        assertEquals("\u00C3\u00FFA", seen[0][1], "card bytes are taken one character each");
        NalvoJni.setCallbacks(null);
        assertEquals(0, EmvProbe.selApp(names), "the default host takes the first");
    }

    @Test
    void cardholderIdIsCheckedBeforeItReachesTheHost() {
        NalvoJni.setCallbacks(new EmvCallbacks() {
            @Override
            public int onCertVerify(byte type, String number) {
                asked.add(type + " " + number);
                return 0;
            }
        });
        record Case(String what, byte[] type, byte[] number, int expected) {}
        Case[] cases = {
            new Case("identity card", hex("00"), "110101199001011234".getBytes(StandardCharsets.US_ASCII), 0),
            new Case("no type", new byte[0], "X1".getBytes(StandardCharsets.US_ASCII), DATA_ERR),
            new Case("no number", hex("01"), new byte[0], DATA_ERR),
            new Case("control byte", hex("01"), hex("41420A"), DATA_ERR),
            new Case("not modified UTF-8", hex("01"), hex("41C0"), DATA_ERR),
        };
        for (Case c : cases) assertEquals(c.expected, EmvProbe.certVerify(c.type, c.number), c.what);
        assertEquals(List.of("0 110101199001011234"), asked);
    }

    @Test
    void cardNumberConfirmationAndOnlineStepAnswerFromTheHost() {
        NalvoJni.setCallbacks(new EmvCallbacks() {
            @Override
            public int onConfirmCardNo(String pan) {
                asked.add(pan);
                return pan.startsWith("6222") ? 0 : 5;
            }

            @Override
            public int onOnlineProc() {
                return 0x40;
            }
        });
        assertEquals(0, EmvProbe.confirmCardNo("6222021234567890".getBytes(StandardCharsets.US_ASCII)));
        assertEquals(5, EmvProbe.confirmCardNo("4111111111111111".getBytes(StandardCharsets.US_ASCII)));
        assertEquals(0x40, EmvProbe.onlineProc());
        assertEquals(List.of("6222021234567890", "4111111111111111"), asked);
        NalvoJni.setCallbacks(null);
        assertEquals(-1, EmvProbe.onlineProc(), "the default host did not go online");
    }

    /** Transaction parameters whose date (month 13) the kernel refuses before it reaches the card (-13). */
    static void refusedDate() {
        EmvTransParam p = new EmvTransParam();
        p.transDate = "251321";
        p.amountAuth = "000000000100";
        NalvoJni.sdkEmvTransParamInit(p);
    }

    @Test
    void anEntryPointCalledFromACallbackHandsTheContextBack() {
        refusedDate();
        NalvoJni.setCallbacks(new EmvCallbacks() {
            @Override
            public int onSelApp(String[] names) {
                asked.add("trans " + NalvoJni.sdkEmvTrans(new byte[1], new byte[6], new byte[1]));
                return 0;
            }

            @Override
            public int onConfirmCardNo(String pan) {
                asked.add("confirm " + pan);
                return 7;
            }
        });
        assertEquals(7, EmvProbe.selectThenConfirm("6222".getBytes(StandardCharsets.US_ASCII)));
        assertEquals(List.of("trans -13", "confirm 6222"), asked);
    }

    @Test
    void theSysPackageLeavesTheContactlessCapabilitiesAtZero() throws Exception {
        init(com.pos.sdk.emv.sys.NalvoJni.class, 0, 1);
        byte[] sys = EmvProbe.termParam();
        init(NalvoJni.class, 0, 1);
        byte[] base = EmvProbe.termParam();
        // ucContactlessReaderCapa at 20, ucEnhancedReaderCapa at 21, ucNativeNfcActive at 119.
        assertEquals("20D8B04000", EmvProbe.hex(base, 20, 5));
        assertEquals(1, base[119]);
        assertEquals("0000000000", EmvProbe.hex(sys, 20, 5));
        assertEquals(0, sys[119]);
        assertEquals(EmvProbe.hex(Arrays.copyOf(base, 20), 0, 20), EmvProbe.hex(sys, 0, 20));
        assertEquals("TERM0001", new String(base, 0, 8, StandardCharsets.US_ASCII));
        assertEquals(0, base[8], "the IFD keeps its terminator");
        init(NalvoJni.class, 0, 0);
    }

    @Test
    void transactionsCheckTheirArraysBeforeTheKernelRuns() {
        refusedDate();
        record Case(String what, int expected, byte[] ec, byte[] balance, byte[] result) {}
        Case[] cases = {
            new Case("short balance", -3, new byte[1], new byte[5], new byte[1]),
            new Case("null result", -3, new byte[1], new byte[6], null),
            new Case("all present: the kernel's own refusal", -13, new byte[] {9}, new byte[6], new byte[] {9}),
        };
        for (Case c : cases) assertEquals(c.expected, NalvoJni.sdkEmvTrans(c.ec, c.balance, c.result), c.what);
        byte[] result = {9};
        // The contactless driver refuses a transaction not set up for it (kernel type 0).
        assertEquals(-24, NalvoJni.sdkEmvQTrans(new byte[6], result, new byte[1]));
        assertEquals(0, result[0], "the outputs are copied whatever the result");
        assertEquals(-3, NalvoJni.sdkEmvQTransPreProc(new byte[5]));
        assertEquals(-3, NalvoJni.sdkEmvReadTransLog(0, new byte[1], null));
        assertEquals(-3, NalvoJni.sdkEmvReadPANProc(0, new byte[3], new String[0], new String[1]));
        assertEquals(-3, NalvoJni.sdkEmvGetTrack2AndPAN(new String[1], null));
    }

    @Test
    void track2AndPanTextsComeFromTheCardData() {
        String[] track2 = {"old"};
        String[] pan = {"old"};
        assertEquals(0, NalvoJni.sdkEmvSetTLVData(0x57, hex("6222021234567890D2512201"), 12));
        assertEquals(0, NalvoJni.sdkEmvSetTLVData(0x5A, hex("6222021234567890"), 8));
        assertEquals(0, NalvoJni.sdkEmvGetTrack2AndPAN(track2, pan));
        assertEquals("6222021234567890=2512201", track2[0]);
        assertEquals("6222021234567890", pan[0]);
        // A PAN that disagrees with Track 2 is the kernel's -18, and the host's arrays keep what they held.
        assertEquals(0, NalvoJni.sdkEmvSetTLVData(0x5A, hex("6222021234567891"), 8));
        track2[0] = "old";
        assertEquals(-18, NalvoJni.sdkEmvGetTrack2AndPAN(track2, pan));
        assertEquals("old", track2[0]);
    }
}
