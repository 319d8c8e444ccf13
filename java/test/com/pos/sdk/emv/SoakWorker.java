package com.pos.sdk.emv;

import com.pos.base.TarvixJni;
import com.pos.sdk.emv.base.NalvoJni;
import java.io.FileWriter;
import java.io.IOException;
import java.io.PrintWriter;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Random;

/**
 * The payment app of the soak run: contact payments in slot 0 and taps in the field through {@code NalvoJni}, the
 * kernel's APDUs answered through {@code TarvixJni.sdkIccExchangeAPDU} and {@code sdkRfExchangeAPDU}, which take
 * the process lock. Cards of random profiles are put in place with the tarvix tool. Each payment's outcome is
 * checked against its profile; the amount is the payment's marker, inside the card's cryptogram and signature.
 * Records go to RUN_DIR/jvm.rec (the format of the native soak's records); it stops when RUN_DIR/stop appears.
 *
 * <pre>java ... com.pos.sdk.emv.SoakWorker RUN_DIR SEED BIN_DIR</pre>
 */
public final class SoakWorker {
    // The lock's own wait, and the receive limits of one APDU exchange with its recovery (tests/soak/record.h).
    static final long LOCK_WAIT_MS = 501 * 20 + 500;
    static final long APDU_DEADLINE_MS = 5000 + 500 * 3 + 50 + 500 * 3 + 2 * 200;

    final Path dir;
    final Path sysroot = Path.of(System.getenv("TARVIX_SYSROOT"));
    final String tool;
    final Random random;
    final PrintWriter rec;

    // What the current payment's exchanges came to.
    boolean tap;
    int apdus;
    int failed;
    int overran;

    SoakWorker(Path dir, long seed, String bin) throws IOException {
        this.dir = dir;
        this.tool = bin + "/tarvix";
        this.random = new Random(seed ^ 0x5A17L);
        this.rec = new PrintWriter(new FileWriter(dir.resolve("jvm.rec").toFile(), StandardCharsets.US_ASCII, true), true);
    }

    static long now() {
        return System.nanoTime() / 1_000_000;
    }

    void op(String family, String outcome, long start, long deadline, String detail) {
        rec.println("op " + family + " " + outcome + " " + start + " " + now() + " " + deadline + " " + detail);
    }

    /** A library call that talked to the SP, from start until now. */
    void window(long start) {
        rec.println("win " + start + " " + now());
    }

    static boolean linkCode(int r) {
        return r == -1001 || r == -1003 || r == -1004 || r == -9001 || r == -2;
    }

    /** A card put in place by the tool (a simulator-only command); the tool's exit status. */
    int place(String... args) throws Exception {
        String[] cmd = new String[args.length + 1];
        cmd[0] = tool;
        System.arraycopy(args, 0, cmd, 1, args.length);
        ProcessBuilder b = new ProcessBuilder(cmd).redirectErrorStream(true);
        b.environment().remove("TARVIX_LOG_FILE");
        Process p = b.start();
        p.getInputStream().readAllBytes();
        return p.waitFor();
    }

    boolean placed(String... args) throws Exception {
        for (int i = 0; i < 20; i++) {
            if (place(args) == 0) return true;
        }
        return false;
    }

    final EmvCallbacks host = new EmvCallbacks() {
        @Override
        public byte[] onExchangeApdu(byte[] apdu) {
            byte[] rsp = new byte[3088];
            int[] len = {0};
            long start = now();
            int r = tap ? TarvixJni.sdkRfExchangeAPDU(apdu, apdu.length, rsp, len)
                    : TarvixJni.sdkIccExchangeAPDU(0, apdu, apdu.length, rsp, len);
            window(start);
            apdus++;
            if (now() - start > LOCK_WAIT_MS + APDU_DEADLINE_MS) overran++;
            if (r != 0 || len[0] < 2) {
                failed++;
                return null;
            }
            return java.util.Arrays.copyOf(rsp, len[0]);
        }

        @Override
        public int onInputPin(byte kind) {
            NalvoJni.sdkEmvSetPinBlock(new byte[] {'1', '2', '3', '4'});
            return 0;
        }

        @Override
        public int onConfirmCardNo(String pan) {
            return 0;
        }

        @Override
        public int onOnlineProc() {
            byte[] answer = EmvProbe.issuerAnswer(0, false);
            byte[] code = java.util.Arrays.copyOf(answer, 2);
            byte[] tlv = java.util.Arrays.copyOfRange(answer, 2, answer.length);
            return NalvoJni.sdkEmvSeparateOnlineResp(code, tlv, tlv.length);
        }
    };

    /**
     * The kernel's initialisation before every payment (true), or the device library's after a link code
     * (false, the default).
     */
    final boolean kernelInit = "kernel".equals(System.getenv("TARVIX_SOAK_JVM_INIT"));

    int coreInitOnce() throws Exception {
        CallbackTest.init(NalvoJni.class, 1, 0);
        return 0; // it says nothing of its outcome: the next payment shows it
    }

    /** The kernel's own initialisation (which starts the device library) until the SP answers it. */
    boolean coreInit() throws Exception {
        EmvTermParam.rfTxnLmtFlg = 1;
        EmvTermParam.rfFLmtFlg = 1;
        EmvTermParam.rfCVMLmtFlg = 1;
        for (int i = 0; i < 50; i++) {
            CallbackTest.init(NalvoJni.class, 1, 0);
            if (TarvixJni.sdkSysInit() == 0) return true;
            Thread.sleep(200);
        }
        return false;
    }

    static String tag(int t) {
        return ContactPayTest.tag(t);
    }

    /** Profiles of the slot-0 card: result, 9F27, 8A the issuer or the card gives. */
    static final String[][] CONTACT = {
        {"pay_offline", "40", "40", "5931"},
        {"pay_online", "40", "40", "3030"},
        {"pay_online_decline", "00", "00", "3035"},
    };

    String outcome(int ret, boolean matches) {
        if (failed == 0) return ret == 0 && matches ? "ok" : "wrong";
        // An exchange that ended in a code decides the payment: the kernel's code or a decline.
        return "code";
    }

    void contact() throws Exception {
        String[] p = CONTACT[random.nextInt(CONTACT.length)];
        if (!placed("icc", "insert", "emv-pay:" + p[0], "--slot", "0")) return;
        String capk = Files.readString(sysroot.resolve("emv-capk"));
        tap = false;
        apdus = failed = overran = 0;
        long start = now();
        int reset = TarvixJni.sdkIccReset(0, new byte[64], new int[1]);
        window(start);
        if (reset != 0) {
            op("jvm.contact", linkCode(reset) || (reset < -1200 && reset > -1300) ? "code" : "wrong", start,
                    LOCK_WAIT_MS + 3000 + APDU_DEADLINE_MS, "reset " + reset);
            initialised = !linkCode(reset);
            return;
        }
        ContactPayTest.loadTerminal(capk);
        String amount = String.format("%012d", p[0].equals("pay_offline") ? 100 + random.nextInt(900)
                : 200000 + random.nextInt(100000));
        ContactPayTest.transaction(amount);
        NalvoJni.setCallbacks(host);
        byte[] result = {(byte) 0xEE};
        int ret = NalvoJni.sdkEmvTrans(new byte[1], new byte[6], result);
        String cid = tag(0x9F27);
        String arc = tag(0x8A);
        String got = String.format("%02X", result[0] & 0xFF);
        boolean matches = got.equals(p[1]) && cid.equals(p[2]) && arc.equals(p[3]) && tag(0x9F02).equals(amount);
        String o = outcome(ret, matches);
        op("jvm.contact", o, start, overran > 0 ? 0 : apdus * (LOCK_WAIT_MS + APDU_DEADLINE_MS) + 2 * LOCK_WAIT_MS,
                p[0] + " ret " + ret + " result " + got + " 9F27 " + cid + " 8A " + arc + " apdus " + apdus
                        + " failed " + failed);
        if (failed > 0) initialised = false;
    }

    void tap() throws Exception {
        if (!placed("rf", "present", "emv-pay:ppse_qpboc")) return;
        String capk = Files.readString(sysroot.resolve("emv-capk"));
        tap = true;
        apdus = failed = overran = 0;
        long start = now();
        int r = TarvixJni.sdkRfPowerOn();
        if (r == 0) r = TarvixJni.sdkRfSearchCard(0, new byte[1], new byte[1], new byte[16], new byte[1], new byte[64]);
        if (r == 0) r = TarvixJni.sdkRfCpuReset(new int[1], new byte[64]);
        window(start);
        if (r != 0) {
            op("jvm.tap", linkCode(r) || (r < -1300 && r > -1400) ? "code" : "wrong", start,
                    3 * (LOCK_WAIT_MS + APDU_DEADLINE_MS), "field " + r);
            TarvixJni.sdkRfPowerDown();
            initialised = !linkCode(r);
            return;
        }
        ContactlessTapTest.loadReader(capk);
        NalvoJni.setCallbacks(host);
        String amount = String.format("%012d", 100 + random.nextInt(20000));
        ContactlessTapTest.tapParams(amount);
        int pre = NalvoJni.sdkEmvQTransPreProc(EmvProbe.hex(amount));
        byte[] balance = new byte[6];
        byte[] result = {(byte) 0xEE};
        byte[] cvm = {(byte) 0xEE};
        int ret = pre == 0 ? NalvoJni.sdkEmvQTrans(balance, result, cvm) : pre;
        TarvixJni.sdkRfPowerDown();
        boolean matches = (result[0] & 0xFF) == 0x40 && cvm[0] == 0 && tag(0x9F27).equals("40")
                && tag(0x95).equals("0000000000") && EmvProbe.hex(balance, 0, 6).equals("000000010000")
                && tag(0x9F02).equals(amount);
        op("jvm.tap", outcome(ret, matches), start,
                overran > 0 ? 0 : apdus * (LOCK_WAIT_MS + APDU_DEADLINE_MS) + 4 * LOCK_WAIT_MS,
                "ret " + ret + " result " + String.format("%02X", result[0] & 0xFF) + " 9F27 " + tag(0x9F27) + " 95 "
                        + tag(0x95) + " apdus " + apdus + " failed " + failed);
        if (failed > 0) initialised = false;
    }

    boolean initialised = true;

    /**
     * Between payments: resident set, open descriptors (no tool running then), JNI global references and the
     * malloc heap in use (kB).
     */
    void mem(String phase) throws IOException {
        long rss = -1;
        for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
            if (line.startsWith("VmRSS:")) rss = Long.parseLong(line.replaceAll("[^0-9]", ""));
        }
        long fds;
        try (var s = Files.list(Path.of("/proc/self/fd"))) {
            fds = s.count();
        }
        rec.println("mem " + phase + " " + rss + " " + fds + " " + EmvProbe.globalRefs() + " "
                + EmvProbe.mallocInUse() / 1024);
    }

    void run() throws Exception {
        TarvixJni.sdkShowLog(2);
        if (!coreInit()) {
            System.err.println("SoakWorker: the kernel's initialisation never answered");
            System.exit(1);
        }
        Files.writeString(dir.resolve("jvm.ready"), "ready\n");
        int done = 0;
        long lastMem = 0;
        while (!Files.exists(dir.resolve("stop"))) {
            if (!initialised) {
                long start = now();
                // The kernel's own initialisation starts the device library too, as an app may do.
                int r = kernelInit ? coreInitOnce() : TarvixJni.sdkSysInit();
                window(start);
                initialised = r == 0;
                op("jvm.init", r == 0 ? "ok" : r < 0 ? "code" : "wrong", start,
                        LOCK_WAIT_MS + 26 * (100 + 3500 + 10) + 2 * (2000 + 3500), "ret " + r);
                if (!initialised) Thread.sleep(200);
                continue;
            }
            if (random.nextInt(3) == 0) tap();
            else contact();
            // An app that initialises the kernel before each payment, as some do.
            if (kernelInit) initialised = false;
            if (++done % 10 == 0 || now() - lastMem > 5000) {
                lastMem = now();
                mem(Files.exists(dir.resolve("warm")) ? "late" : "early");
            }
        }
        mem("end");
        rec.close();
    }

    public static void main(String[] args) throws Exception {
        new SoakWorker(Path.of(args[0]), Long.parseLong(args[1]), args[2]).run();
    }
}
