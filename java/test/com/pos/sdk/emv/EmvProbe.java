package com.pos.sdk.emv;

import java.io.IOException;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.HexFormat;

/**
 * The kernel bridge's default callbacks run as the kernel runs them inside an entry point, the kernel's
 * terminal record, a JNI global-reference count, and the virtual SP of the device tests.
 */
final class EmvProbe {
    static {
        System.loadLibrary("TarvixJni");
        System.loadLibrary("NalvoJni");
        System.loadLibrary("tarvix_javatest");
    }

    static final HexFormat HEX = HexFormat.of().withUpperCase();

    private EmvProbe() {}

    static native int inputPin(int kind, byte[] challenge, byte[] modulus, byte[] exponent, byte[] out);

    static native int exchange(int kernelType, byte[] cmd, byte[] resp, int[] len);

    static native int selApp(byte[][] names);

    static native int certVerify(byte[] type, byte[] number);

    static native int confirmCardNo(byte[] pan);

    static native int onlineProc();

    static native int selectThenConfirm(byte[] pan);

    static native byte[] termParam();

    /** Selection, initiation, records and offline data authentication through the kernel's steps: each result. */
    static native int[] readCard();

    /** A stored record (list 0 applications, 1 CA keys, 2 revocations, 3 exception file), or null. */
    static native byte[] record(int list, int index);

    static native int roundTrips(int n);

    static native int globalRefs();

    /** Bytes the process's malloc holds for its callers. */
    static native long mallocInUse();

    /**
     * The simulator's issuer answering the authorisation request now in the kernel (decision 0 approve,
     * 1 decline, 2 referral; optionally with a PIN unblock script): the code's two characters, then the TLV bytes.
     */
    static native byte[] issuerAnswer(int decision, boolean withUnblock);

    /** An in-process virtual card of a profile (its name or its text) and extra lines; returns its CA key line. */
    static native String cardFromProfile(String profile, String extra);

    /** One APDU to the card of cardFromProfile. */
    static native byte[] toProfileCard(byte[] apdu);

    /** A CA key line (RID | index | modulus | exponent | checksum) split into its upper-case hex fields. */
    static String[] caFields(String line) {
        String[] ca = line.trim().split("\\|");
        for (int i = 0; i < ca.length; i++) ca[i] = ca[i].replaceAll("\\s", "").toUpperCase();
        return ca;
    }

    /** The CA key of a line as the host hands it over, under the given RID (null: the line's own). */
    static EmvCapk caKey(String line, String rid) {
        String[] ca = caFields(line);
        EmvCapk key = new EmvCapk();
        key.rid = rid != null ? rid : ca[0];
        key.keyID = (byte) Integer.parseInt(ca[1], 16);
        key.hashIndicator = 1;
        key.capkIndicator = 1;
        key.modul = ca[2];
        key.exponent = ca[3];
        key.expDate = "20301231";
        return key;
    }

    static byte[] hex(String s) {
        return HEX.parseHex(s);
    }

    static String hex(byte[] b, int from, int n) {
        return HEX.formatHex(b, from, from + n);
    }

    private static Object onVirtualSp(String method, Class<?>[] types, Object... args) throws Exception {
        Class<?> sp = Class.forName("com.pos.base.VirtualSp");
        Method m = sp.getDeclaredMethod(method, types);
        m.setAccessible(true);
        try {
            return m.invoke(null, args);
        } catch (InvocationTargetException e) {
            throw (Exception) e.getCause();
        }
    }

    /** The device tests' virtual SP on a UART platform (one per JVM). */
    static void startSp() throws Exception {
        onVirtualSp("onUartPlatform", new Class<?>[0]);
    }

    /** The virtual SP's sysroot (where a signed card leaves its CA key, emv-capk). */
    static Path sysroot() throws Exception {
        return (Path) onVirtualSp("sysroot", new Class<?>[0]);
    }

    /** A card of the named kind into contact slot 0..3, or the field for -1; "" empties it. */
    static void insertCard(int slot, String kind) throws Exception {
        onVirtualSp("insertCard", new Class<?>[] {int.class, String.class}, slot, kind);
    }

    /** The library log written from now on (the tests run with TARVIX_LOG_FILE set). */
    static final class Log {
        private final Path file = Path.of(System.getenv("TARVIX_LOG_FILE"));
        private final long mark;

        Log() throws IOException {
            mark = Files.exists(file) ? Files.size(file) : 0;
        }

        String since() throws IOException {
            byte[] all = Files.exists(file) ? Files.readAllBytes(file) : new byte[0];
            int from = (int) Math.min(mark, all.length);
            return new String(all, from, all.length - from, StandardCharsets.UTF_8);
        }
    }
}
