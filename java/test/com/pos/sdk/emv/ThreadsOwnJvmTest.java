package com.pos.sdk.emv;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.pos.TarvixSysJni;
import com.pos.base.TarvixJni;
import com.pos.sdk.emv.base.NalvoJni;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * Threads of one app on the real clock (own JVM, JNI checked): device calls beside kernel transactions,
 * two threads of transactions, contact APDUs from two threads, and a transaction's callbacks calling into
 * the kernel while other threads read it. Every answer must be the caller's own and every callback must
 * run on the thread of its transaction.
 */
class ThreadsOwnJvmTest {
    private static final int APPROVED_OFFLINE = 0x40;
    private static final String AMOUNT = "000000000800";

    private static byte[] serial;
    private static Path lockNode;

    /** Everything that went wrong on any thread, for one assertion at the end. */
    private final ConcurrentLinkedQueue<String> wrong = new ConcurrentLinkedQueue<>();

    @BeforeAll
    static void start() throws Exception {
        EmvProbe.startSp();
        CallbackTest.init(NalvoJni.class, 0, 0);
        EmvProbe.insertCard(0, "emv-pay:pay_offline");
        assertEquals(0, TarvixJni.sdkIccReset(0, new byte[64], new int[1]));
        ContactPayTest.loadTerminal(Files.readString(EmvProbe.sysroot().resolve("emv-capk")));
        ContactPayTest.transaction(AMOUNT);
        serial = new byte[64];
        assertEquals(0, TarvixJni.sdkSysGetSn(serial));
        lockNode = EmvProbe.sysroot().resolve("dev/share_int_dev");
        // The frame dumps of a few thousand exchanges would only slow the threads down.
        TarvixJni.sdkShowLog(0);
    }

    @BeforeEach
    void freshCard() {
        assertEquals(0, TarvixJni.sdkIccReset(0, new byte[64], new int[1]));
        NalvoJni.setCallbacks(new Cardholder());
    }

    @AfterEach
    void clear() throws Exception {
        NalvoJni.setCallbacks(null);
        Files.deleteIfExists(lockNode);
    }

    /** The thread each transaction runs on, so that a callback can tell whose it is. */
    private static final ThreadLocal<Boolean> IN_TRANSACTION = ThreadLocal.withInitial(() -> false);

    /** Offline PIN 1234, card number accepted; notes a callback that comes on a thread without a transaction. */
    private class Cardholder implements EmvCallbacks {
        @Override
        public int onInputPin(byte kind) {
            onOwnThread("pin");
            NalvoJni.sdkEmvSetPinBlock(new byte[] {'1', '2', '3', '4'});
            return 0;
        }

        @Override
        public int onConfirmCardNo(String pan) {
            onOwnThread("confirm");
            return 0;
        }

        void onOwnThread(String what) {
            if (!IN_TRANSACTION.get()) wrong.add(what + " callback on " + Thread.currentThread().getName());
        }
    }

    private void transactions(int n) {
        IN_TRANSACTION.set(true);
        for (int i = 0; i < n; i++) {
            byte[] result = {(byte) 0xEE};
            int ret = NalvoJni.sdkEmvTrans(new byte[1], new byte[6], result);
            if (ret != 0 || (result[0] & 0xFF) != APPROVED_OFFLINE) {
                wrong.add(Thread.currentThread().getName() + " transaction " + i + ": " + ret + ", result "
                        + (result[0] & 0xFF));
            }
        }
        IN_TRANSACTION.set(false);
    }

    /** Runs the bodies on threads of their own from one start signal and waits for all of them. */
    private static void together(Runnable... bodies) throws Exception {
        CountDownLatch go = new CountDownLatch(1);
        List<Thread> threads = new ArrayList<>();
        for (int i = 0; i < bodies.length; i++) {
            Runnable body = bodies[i];
            Thread t = new Thread(() -> {
                try {
                    go.await();
                } catch (InterruptedException e) {
                    return;
                }
                body.run();
            }, "worker-" + i);
            threads.add(t);
            t.start();
        }
        go.countDown();
        for (Thread t : threads) t.join();
    }

    @ParameterizedTest(name = "lock device present: {0}")
    @ValueSource(booleans = {false, true})
    void deviceCallsBesideTransactionsEachGetTheirOwnAnswer(boolean withLockDevice) throws Exception {
        if (withLockDevice) Files.write(lockNode, new byte[0]);
        AtomicBoolean paying = new AtomicBoolean(true);
        int[] calls = {0};
        together(() -> {
            transactions(30);
            paying.set(false);
        }, () -> {
            // At least 300 calls, and on until the last transaction has ended.
            while (calls[0] < 300 || paying.get()) {
                byte[] sn = new byte[64];
                int ret = TarvixJni.sdkSysGetSn(sn);
                if (ret != 0 || !Arrays.equals(serial, sn)) {
                    wrong.add("serial number call " + calls[0] + ": " + ret + " " + EmvProbe.hex(sn, 0, 24));
                }
                calls[0]++;
            }
        });
        assertEquals(List.of(), List.copyOf(wrong));
        assertTrue(calls[0] >= 300);
    }

    @Test
    void twoThreadsOfTransactionsAllComplete() throws Exception {
        together(() -> transactions(10), () -> transactions(10));
        assertEquals(List.of(), List.copyOf(wrong));
    }

    @Test
    void contactApdusOfTwoThreadsEachGetTheirOwnResponse() throws Exception {
        byte[][] apdus = {
            EmvProbe.hex("00A404000E315041592E5359532E444446303100"), EmvProbe.hex("00A4040007A000000003101000"),
        };
        byte[][] alone = new byte[2][];
        for (int i = 0; i < 2; i++) alone[i] = sysApdu(apdus[i]);
        assertTrue(!Arrays.equals(alone[0], alone[1]), "the two commands are told apart by their answers");
        Runnable[] bodies = new Runnable[2];
        for (int i = 0; i < 2; i++) {
            int which = i;
            bodies[i] = () -> {
                for (int round = 0; round < 200; round++) {
                    byte[] got = sysApdu(apdus[which]);
                    if (!Arrays.equals(alone[which], got)) {
                        wrong.add("APDU " + which + " round " + round + ": " + (got == null ? "failed"
                                : EmvProbe.hex(got, 0, got.length)));
                    }
                }
            };
        }
        together(bodies);
        assertEquals(List.of(), List.copyOf(wrong));
    }

    /** One contact APDU through TarvixSysJni (no process lock): the response, or null when the call failed. */
    private static byte[] sysApdu(byte[] apdu) {
        byte[] rsp = new byte[300];
        int[] len = {0};
        if (TarvixSysJni.sdkIccExchangeAPDU(0, apdu, apdu.length, rsp, len) != 0) return null;
        return Arrays.copyOf(rsp, len[0]);
    }

    @Test
    void aTransactionWaitingInItsCallbackHoldsUpNeitherReadsNorItsOwnNestedCalls() throws Exception {
        CountDownLatch inCallback = new CountDownLatch(1);
        CountDownLatch readDone = new CountDownLatch(1);
        int[] nested = {0};
        boolean[] released = {false};
        NalvoJni.setCallbacks(new Cardholder() {
            @Override
            public int onConfirmCardNo(String pan) {
                onOwnThread("confirm");
                // A flow entry called from inside the flow, on its thread: it runs (and refuses the short amount).
                nested[0] = NalvoJni.sdkEmvQTransPreProc(new byte[5]);
                inCallback.countDown();
                try {
                    released[0] = readDone.await(10, TimeUnit.SECONDS);
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                }
                return 0;
            }
        });
        byte[] amount = new byte[12];
        int[] len = {0};
        int[] read = {Integer.MIN_VALUE};
        together(() -> transactions(1), () -> {
            try {
                inCallback.await();
            } catch (InterruptedException e) {
                return;
            }
            read[0] = NalvoJni.sdkEmvGetTLVData(0x9F02, amount, len);
            readDone.countDown();
        });
        assertEquals(List.of(), List.copyOf(wrong));
        assertEquals(-3, nested[0], "the nested flow call ran on the transaction's thread");
        assertTrue(released[0], "the read did not wait for the transaction");
        assertEquals(0, read[0]);
        assertArrayEquals(EmvProbe.hex(AMOUNT), Arrays.copyOf(amount, len[0]));
    }
}
