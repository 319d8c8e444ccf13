package com.pos.sdk.emv;

import static com.pos.sdk.emv.EmvProbe.hex;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.security.MessageDigest;
import java.util.Arrays;
import java.util.stream.Stream;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;

/** The parameter and TLV entry points of both NalvoJni classes: results and each method's copy rule. */
class ParamTlvTest {
    private static final int ARG_ERR = -3;
    private static final int DATA_ERR = -9;
    private static final int STORE_FAIL = -1;
    private static final byte FILL = 0x5A;

    /** One NalvoJni class, its static natives called by name. */
    record Pkg(Class<?> cls) {
        Object call(String name, Object... args) {
            for (Method m : cls.getMethods()) {
                if (!m.getName().equals(name)) continue;
                try {
                    return m.invoke(null, args);
                } catch (InvocationTargetException e) {
                    throw new AssertionError(name + " threw", e.getCause());
                } catch (IllegalAccessException e) {
                    throw new AssertionError(e);
                }
            }
            throw new AssertionError("no method " + name);
        }

        int i(String name, Object... args) {
            return (Integer) call(name, args);
        }

        @Override
        public String toString() {
            return cls.getName();
        }
    }

    static Stream<Pkg> packages() {
        return Stream.of(new Pkg(com.pos.sdk.emv.base.NalvoJni.class), new Pkg(com.pos.sdk.emv.sys.NalvoJni.class));
    }

    static byte[] filled(int n) {
        byte[] b = new byte[n];
        Arrays.fill(b, FILL);
        return b;
    }

    /** The value of tag in a TLV list through the bridge's own FindTLV. */
    static String find(Pkg k, byte[] list, int len, int tag) {
        byte[] out = new byte[300];
        int[] n = {-1};
        int ret = k.i("sdkEmvFindTLV", list, len, tag, out, n);
        return ret == 0 ? EmvProbe.hex(out, 0, n[0]) : "absent(" + ret + ")";
    }

    static byte[] exported(Pkg k, String method, int index) {
        byte[] out = new byte[1024];
        int[] len = {0};
        assertEquals(0, k.i(method, index, out, len));
        return Arrays.copyOf(out, len[0]);
    }

    static EmvApp visa(String aid) {
        EmvApp a = new EmvApp();
        a.aid = aid;
        a.selFlag = 1;
        a.targetPer = 20;
        a.maxTargetPer = 50;
        a.floorLimit = 5000;
        a.threshold = 10000;
        a.tacDefault = "DC4000A800";
        a.tacDenial = "0010000000";
        a.tacOnline = "DC4004F800";
        a.dDOL = "9F3704";
        a.version = "008C";
        a.clTransLimit = "000000100000";
        return a;
    }

    @ParameterizedTest
    @MethodSource("packages")
    void applicationObjectsBecomeRecords(Pkg k) {
        k.call("sdkEmvDelAllApp");
        assertEquals(0, k.i("sdkEmvAddApp", visa("A0000000031010")));
        assertEquals(0, k.i("sdkEmvAddApp", visa("a0000000031010")));
        assertEquals(2, k.i("sdkEmvGetAppNum"));
        byte[] upper = exported(k, "sdkEmvGetAppTLVList", 0);
        byte[] lower = exported(k, "sdkEmvGetAppTLVList", 1);
        assertArrayEquals(upper, lower, "lower-case hex gives the same bytes");
        String[][] expected = {
            {"9F06", "A0000000031010"}, {"DF01", "01"}, {"DF17", "14"}, {"DF16", "32"}, {"9F1B", "00001388"},
            {"DF15", "00002710"}, {"DF11", "DC4000A800"}, {"DF13", "0010000000"}, {"DF12", "DC4004F800"},
            {"DF14", "9F3704"}, {"97", ""}, {"9F09", "008C"}, {"DF20", "000000100000"},
        };
        for (String[] e : expected)
            assertEquals(e[1], find(k, upper, upper.length, Integer.parseInt(e[0], 16)), "tag " + e[0]);
    }

    /** Every EmvApp field lands at its offset in the stored record (a swapped or shifted field shows here). */
    @ParameterizedTest
    @MethodSource("packages")
    void everyApplicationFieldLandsAtItsOffset(Pkg k) throws Exception {
        record Field(String name, Object value, int offset, String stored) {}
        String ddol = "9F3704" + "9F0206".repeat(83); // 252 bytes: the whole field
        Field[] fields = {
            new Field("aid", "A0000003330101", 0, "A000000333010100"),
            new Field("selFlag", (byte) 1, 17, "01"),
            new Field("targetPer", (byte) 0x11, 18, "11"),
            new Field("maxTargetPer", (byte) 0x12, 19, "12"),
            new Field("floorLimit", 0x01020304, 20, "01020304"),
            new Field("onLinePINFlag", (byte) 0x13, 24, "13"),
            new Field("tacDefault", "D1D2D3D4D5", 29, "D1D2D3D4D5"),
            new Field("tacDenial", "E1E2E3E4E5", 34, "E1E2E3E4E5"),
            new Field("tacOnline", "F1F2F3F4F5", 39, "F1F2F3F4F5"),
            new Field("dDOL", ddol, 44, "FC" + ddol),
            new Field("tDOL", "9F0802", 297, "039F0802"),
            new Field("version", "0030", 550, "0030"),
            new Field("clTransLimit", "000000100001", 552, "000000100001"),
            new Field("clOfflineLimit", "000000100002", 558, "000000100002"),
            new Field("clCVMLimit", "000000100003", 564, "000000100003"),
            new Field("ecTTLVal", "000000100004", 570, "000000100004"),
            new Field("merName", "4D45524348414E54", 576, "4D45524348414E5400"),
            new Field("merchCateCode", "5411", 617, "5411"),
            new Field("merchId", "313233", 619, "31323300"),
            new Field("acquierId", "000000123456", 635, "000000123456"),
            new Field("termId", "3132333435363738", 641, "313233343536373800"),
            new Field("transRefExp", (byte) 2, 650, "02"),
            new Field("transRefCode", "0840", 651, "0840"),
            new Field("transCurrExp", (byte) 3, 653, "03"),
            new Field("transCurrCode", "0156", 654, "0156"),
            new Field("udol", "9F6A04", 656, "039F6A04"),
            new Field("magStripeInd", (byte) 0x14, 897, "14"),
            new Field("magStripeVer", "0001", 898, "0001"),
            new Field("termCapNoCVMReq", "E00808", 900, "E00808"),
            new Field("termCapCVMReq", "E06808", 903, "E06808"),
            new Field("payPassAddTermCapa", "6000F0A001", 906, "6000F0A001"),
            new Field("payPassTermType", (byte) 0x22, 911, "22"),
            new Field("paypassRFU", "AB".repeat(33), 912, "AB".repeat(32) + "00"),
        };
        EmvApp a = new EmvApp();
        for (Field f : fields) EmvApp.class.getField(f.name).set(a, f.value);
        a.threshold = 0x0A0B0C0D;
        k.call("sdkEmvDelAllApp");
        assertEquals(0, k.i("sdkEmvAddApp", a));
        byte[] rec = EmvProbe.record(0, 0);
        assertEquals(946, rec.length);
        for (Field f : fields) {
            int n = f.stored.length() / 2;
            if (f.offset + n > 944) n = 944 - f.offset; // the CRC follows the last field
            assertEquals(f.stored.substring(0, 2 * n), EmvProbe.hex(rec, f.offset, n), f.name);
        }
        assertEquals("07", EmvProbe.hex(rec, 16, 1), "AID length");
        java.nio.ByteBuffer threshold = java.nio.ByteBuffer.wrap(rec, 25, 4).order(java.nio.ByteOrder.nativeOrder());
        assertEquals(0x0A0B0C0D, threshold.getInt(), "threshold in the processor's byte order");
    }

    @ParameterizedTest
    @MethodSource("packages")
    void keyRevocationAndExceptionRecordsHoldTheirFields(Pkg k) {
        k.call("sdkEmvDelAllCapk");
        EmvCapk c = new EmvCapk();
        c.rid = "A000000333";
        c.keyID = 0x08;
        c.hashIndicator = 1;
        c.capkIndicator = 1;
        c.modul = "C1C2C3";
        c.exponent = "010001";
        c.expDate = "20301231";
        assertEquals(0, k.i("sdkEmvAddCapk", c));
        byte[] key = EmvProbe.record(1, 0);
        assertEquals("A000000333" + "08" + "01" + "01" + "03" + "C1C2C3", EmvProbe.hex(key, 0, 12));
        assertEquals("03" + "010001" + "301231", EmvProbe.hex(key, 257, 7));

        k.call("sdkEmvDelAllRecvo");
        EmvRevoc r = new EmvRevoc();
        r.rid = "A000000333";
        r.index = 0x08;
        r.certSn = "0A0B0C";
        assertEquals(0, k.i("sdkEmvAddRevoc", r));
        assertEquals("A000000333" + "08" + "0A0B0C" + "00", EmvProbe.hex(EmvProbe.record(2, 0), 0, 10));

        k.call("sdkEmvDelAllBlacklist");
        record Entry(String pan, String stored) {}
        Entry[] entries = {
            new Entry("6222021234", "6222021234FFFFFFFFFF"),
            new Entry("62220212345678901", "62220212345678901FFF"),
            new Entry("622202123456789012345", "62220212345678901234"),
            new Entry(null, "FFFFFFFFFFFFFFFFFFFF"),
        };
        for (int i = 0; i < entries.length; i++) {
            EmvBlacklist b = new EmvBlacklist();
            b.pan = entries[i].pan;
            b.panSeq = (byte) i;
            assertEquals(0, k.i("sdkEmvAddBlacklist", b));
            assertEquals(entries[i].stored + String.format("%02X", i), EmvProbe.hex(EmvProbe.record(3, i), 0, 11));
        }
    }

    @ParameterizedTest
    @MethodSource("packages")
    void oversizedAndOddHexIsCutToItsField(Pkg k) {
        k.call("sdkEmvDelAllApp");
        EmvApp a = visa("A0000000031010" + "11223344556677889900"); // 17 bytes: cut to 16
        a.version = "008C1"; // odd last digit dropped
        assertEquals(0, k.i("sdkEmvAddApp", a));
        byte[] tlv = exported(k, "sdkEmvGetAppTLVList", 0);
        assertEquals("A000000003101011223344556677889900".substring(0, 32), find(k, tlv, tlv.length, 0x9F06));
        assertEquals("008C", find(k, tlv, tlv.length, 0x9F09));
    }

    @ParameterizedTest
    @MethodSource("packages")
    void caKeyObjectsCarryTheirDateAndChecksum(Pkg k) throws Exception {
        k.call("sdkEmvDelAllCapk");
        byte[] modulus = new byte[176];
        for (int i = 0; i < modulus.length; i++) modulus[i] = (byte) (0x80 + i);
        EmvCapk c = new EmvCapk();
        c.rid = "A000000003";
        c.keyID = (byte) 0x92;
        c.hashIndicator = 1;
        c.capkIndicator = 1;
        c.modul = EmvProbe.HEX.formatHex(modulus);
        c.exponent = "03";
        c.expDate = "20251231";
        assertEquals(0, k.i("sdkEmvAddCapk", c));
        assertEquals(1, k.i("sdkEmvGetCapkNum"));
        byte[] tlv = exported(k, "sdkEmvGetCapkTLVList", 0);
        assertEquals("251231", find(k, tlv, tlv.length, 0xDF05));
        assertEquals(c.modul, find(k, tlv, tlv.length, 0xDF02));
        MessageDigest sha = MessageDigest.getInstance("SHA-1");
        sha.update(hex("A00000000392"));
        sha.update(modulus);
        sha.update(hex("03"));
        assertEquals(EmvProbe.HEX.formatHex(sha.digest()), find(k, tlv, tlv.length, 0xDF03));
    }

    @ParameterizedTest
    @MethodSource("packages")
    void revocationsAndExceptionFileAreCountedAndKept(Pkg k) {
        k.call("sdkEmvDelAllRecvo");
        k.call("sdkEmvDelAllBlacklist");
        EmvRevoc r = new EmvRevoc();
        r.rid = "A000000003";
        r.index = (byte) 0x92;
        r.certSn = "123456";
        assertEquals(0, k.i("sdkEmvAddRevoc", r));
        EmvBlacklist b = new EmvBlacklist();
        b.pan = "6222021234";
        assertEquals(0, k.i("sdkEmvAddBlacklist", b));
        assertEquals(0, k.i("sdkEmvAddBlacklist", b));
        assertEquals(1, k.i("sdkEmvGetRecvoNum"));
        assertEquals(2, k.i("sdkEmvGetBlacklistNum"));
        assertEquals(2, k.i("sdkEmvGetBlacklistNum"), "counting leaves the entries in place");
        k.call("sdkEmvDelAllRecvo");
        k.call("sdkEmvDelAllBlacklist");
        assertEquals(0, k.i("sdkEmvGetRecvoNum"));
        assertEquals(0, k.i("sdkEmvGetBlacklistNum"));
    }

    @ParameterizedTest
    @MethodSource("packages")
    void theApplicationListHoldsTwoHundred(Pkg k) {
        k.call("sdkEmvDelAllApp");
        EmvApp a = visa("A0000000031010");
        for (int i = 0; i < 200; i++) assertEquals(0, k.i("sdkEmvAddApp", a));
        assertEquals(STORE_FAIL, k.i("sdkEmvAddApp", a));
        assertEquals(200, k.i("sdkEmvGetAppNum"));
        k.call("sdkEmvDelAllApp");
        assertEquals(0, k.i("sdkEmvGetAppNum"));
    }

    @ParameterizedTest
    @MethodSource("packages")
    void tlvListsLoadAndExportTheSameRecord(Pkg k) {
        k.call("sdkEmvDelAllApp");
        assertEquals(0, k.i("sdkEmvAddApp", visa("A0000000031010")));
        byte[] first = exported(k, "sdkEmvGetAppTLVList", 0);
        // The same AID again replaces the record instead of adding one.
        byte[] padded = Arrays.copyOf(first, first.length + 4);
        assertEquals(0, k.i("sdkEmvAddAppTLVList", padded, first.length));
        assertEquals(1, k.i("sdkEmvGetAppNum"));
        assertArrayEquals(first, exported(k, "sdkEmvGetAppTLVList", 0));

        k.call("sdkEmvDelAllRecvo");
        byte[] revoc = hex("9F0605A0000000038F0192DF8105031234560000");
        assertEquals(0, k.i("sdkEmvAddRevocTLVList", revoc, revoc.length - 2));
        assertEquals(1, k.i("sdkEmvGetRecvoNum"));
    }

    @ParameterizedTest
    @MethodSource("packages")
    void nullObjectsAreRefused(Pkg k) {
        k.call("sdkEmvDelAllApp");
        assertEquals(ARG_ERR, k.i("sdkEmvAddApp", (Object) null));
        assertEquals(ARG_ERR, k.i("sdkEmvAddCapk", (Object) null));
        assertEquals(ARG_ERR, k.i("sdkEmvAddRevoc", (Object) null));
        assertEquals(ARG_ERR, k.i("sdkEmvAddBlacklist", (Object) null));
        assertEquals(0, k.i("sdkEmvGetAppNum"));
    }

    /** A length argument beyond its array is refused with -3 before anything is read or stored. */
    @ParameterizedTest
    @MethodSource("packages")
    void lengthsBeyondTheirArrayAreRefused(Pkg k) {
        k.call("sdkEmvDelAllApp");
        byte[] tlv = hex("9F0607A0000000031010");
        byte[] out = filled(16);
        int[] len = {77};
        record Case(String what, Object[] args, String method) {}
        Case[] cases = {
            new Case("app list one byte long", new Object[] {tlv, tlv.length + 1}, "sdkEmvAddAppTLVList"),
            new Case("app list negative", new Object[] {tlv, -1}, "sdkEmvAddAppTLVList"),
            new Case("app list null", new Object[] {null, 4}, "sdkEmvAddAppTLVList"),
            new Case("key list", new Object[] {tlv, 11}, "sdkEmvAddCapkTLVList"),
            new Case("revocation list", new Object[] {tlv, 11}, "sdkEmvAddRevocTLVList"),
            new Case("set value", new Object[] {0x9F02, new byte[5], 6}, "sdkEmvSetTLVData"),
            new Case("package value", new Object[] {0x9F02, new byte[5], 6, out}, "sdkEmvPackageTLV"),
            new Case("find list", new Object[] {tlv, 11, 0x9F06, out, len}, "sdkEmvFindTLV"),
            new Case("issuer data", new Object[] {new byte[2], new byte[4], 5}, "sdkEmvSeparateOnlineResp"),
        };
        for (Case c : cases) assertEquals(ARG_ERR, k.i(c.method, c.args), c.what);
        assertEquals(0, k.i("sdkEmvGetAppNum"));
        assertArrayEquals(filled(16), out);
        assertEquals(77, len[0]);
    }

    /** An output array shorter than what would be copied gets nothing, and the call -3. */
    @ParameterizedTest
    @MethodSource("packages")
    void shortOutputArraysAreLeftUntouched(Pkg k) {
        k.call("sdkEmvDelAllApp");
        assertEquals(0, k.i("sdkEmvAddApp", visa("A0000000031010")));
        byte[] list = hex("9F0206000000000100");
        record Case(String what, String method, Object... args) {}
        byte[] out = filled(5);
        int[] len = {77};
        Case[] cases = {
            new Case("application export", "sdkEmvGetAppTLVList", 0, out, len),
            new Case("value of 9F02", "sdkEmvFindTLV", list, list.length, 0x9F02, out, len),
            new Case("packaged 9F02", "sdkEmvPackageTLV", 0x9F02, new byte[6], 6, out),
            new Case("value without length array", "sdkEmvFindTLV", list, list.length, 0x9F02, new byte[6], null),
        };
        for (Case c : cases) {
            assertEquals(ARG_ERR, k.i(c.method, c.args), c.what);
            assertArrayEquals(filled(5), out, c.what);
            assertEquals(77, len[0], c.what);
        }
        assertEquals(0, k.i("sdkEmvSetTLVData", 0x9F02, hex("000000000100"), 6));
        assertEquals(ARG_ERR, k.i("sdkEmvGetTLVData", 0x9F02, out, len));
        assertArrayEquals(filled(5), out);
        assertEquals(77, len[0]);
    }

    @ParameterizedTest
    @MethodSource("packages")
    void findTlvGivesTheValueAndItsLength(Pkg k) {
        byte[] list = hex("9F0206000000000100");
        byte[] out = filled(8);
        int[] len = {-1};
        assertEquals(0, k.i("sdkEmvFindTLV", list, list.length, 0x9F02, out, len));
        assertEquals(6, len[0]);
        assertEquals("000000000100" + "5A5A", EmvProbe.hex(out, 0, 8));
        out = filled(8);
        assertEquals(DATA_ERR, k.i("sdkEmvFindTLV", list, list.length, 0x9F03, out, len));
        assertArrayEquals(filled(8), out, "nothing written for an absent tag");
        assertEquals(6, len[0]);
    }

    @ParameterizedTest
    @MethodSource("packages")
    void dictionaryValuesRoundTripAndAFailureGivesLengthZero(Pkg k) {
        byte[] out = filled(300);
        int[] len = {77};
        assertEquals(0, k.i("sdkEmvSetTLVData", 0x9F02, hex("000000012345FFFF"), 6));
        assertEquals(0, k.i("sdkEmvGetTLVData", 0x9F02, out, len));
        assertEquals(6, len[0]);
        assertEquals("000000012345", EmvProbe.hex(out, 0, 6));
        assertEquals(FILL, out[6]);
        out = filled(300);
        assertEquals(DATA_ERR, k.i("sdkEmvGetTLVData", 0x1F1F1F, out, len), "a tag without a row");
        assertEquals(0, len[0]);
        assertArrayEquals(filled(300), out);
        assertEquals(DATA_ERR, k.i("sdkEmvSetTLVData", 0x9F02, new byte[7], 7), "longer than the row");
    }

    @ParameterizedTest
    @MethodSource("packages")
    void packageTlvWritesTagLengthAndValue(Pkg k) {
        byte[] out = filled(12);
        assertEquals(9, k.i("sdkEmvPackageTLV", 0x9F02, hex("000000000100"), 6, out));
        assertEquals("9F0206000000000100" + "5A5A5A", EmvProbe.hex(out, 0, 12));
        byte[] value = new byte[200];
        out = new byte[204];
        assertEquals(203, k.i("sdkEmvPackageTLV", 0x70, value, 200, out));
        assertEquals("7081C8", EmvProbe.hex(out, 0, 3));
    }

    @ParameterizedTest
    @MethodSource("packages")
    void transactionParametersReachTheDictionary(Pkg k) {
        EmvTransParam p = new EmvTransParam();
        p.amountAuth = "000000000100";
        p.amountOther = null;
        p.transDate = "251231";
        p.transType = 0x09;
        k.call("sdkEmvTransParamInit", p);
        byte[] out = new byte[300];
        int[] len = {0};
        assertEquals(0, k.i("sdkEmvGetTLVData", 0x9F02, out, len));
        assertEquals("000000000100", EmvProbe.hex(out, 0, len[0]));
        assertEquals(0, k.i("sdkEmvGetTLVData", 0x9A, out, len));
        assertEquals("251231", EmvProbe.hex(out, 0, len[0]));
        assertEquals(0, k.i("sdkEmvGetTLVData", 0x9C, out, len));
        assertEquals("09", EmvProbe.hex(out, 0, len[0]));
        k.call("sdkEmvTransParamInit", (Object) null);
        assertEquals(0, k.i("sdkEmvGetTLVData", 0x9F02, out, len));
        assertEquals("000000000000", EmvProbe.hex(out, 0, len[0]), "a null object leaves the record zeroed");
    }

    @ParameterizedTest
    @MethodSource("packages")
    void versionAndPaypassStub(Pkg k) {
        assertEquals("V2.1.4-R240606", k.call("sdkEmvKernelVersion"));
        assertEquals(0, k.i("sdkEmvPaypassTrans"));
    }
}
