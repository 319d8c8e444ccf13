package com.pos.base;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.pos.TarvixSysJni;
import java.util.ArrayList;
import java.util.HexFormat;
import java.util.List;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.CountDownLatch;
import java.util.function.Supplier;
import org.junit.jupiter.api.Test;

/**
 * Threads of one app on a host channel (mode 2, no lock device, JNI checked): every call's host
 * callbacks run on its own thread with its own callback instance, and every answer is the caller's own,
 * for the application class and for the system class's contact-card methods, which take no lock.
 */
class HostChannelThreadsOwnJvmTest {
    private static final String CHANNEL = "com/pos/base/SocketHostChannel";
    private static final HexFormat HEX = HexFormat.of().withUpperCase();
    private static final int ROUNDS = 60;

    private static String serial() {
        byte[] sn = new byte[64];
        int ret = TarvixJni.sdkSysGetSn(sn);
        return ret == 0 ? HEX.formatHex(sn, 0, 24) : "error " + ret;
    }

    private static String sysApdu(String apdu) {
        byte[] cmd = HEX.parseHex(apdu);
        byte[] rsp = new byte[300];
        int[] len = {0};
        int ret = TarvixSysJni.sdkIccExchangeAPDU(0, cmd, cmd.length, rsp, len);
        return ret == 0 ? HEX.formatHex(rsp, 0, len[0]) : "error " + ret;
    }

    @Test
    void callsOfThreeThreadsEachGetTheirOwnAnswer() throws Exception {
        VirtualSp.sysroot();
        assertTrue(VirtualSp.insertCard(0, "emv"));
        assertEquals(0, TarvixJni.sdkSysInitializeNew(2, CHANNEL));
        assertEquals(0, TarvixSysJni.sdkIccReset(0, new byte[64], new int[1]));
        List<Supplier<String>> calls = List.of(
                HostChannelThreadsOwnJvmTest::serial,
                () -> sysApdu("00A404000E315041592E5359532E444446303100"),
                () -> sysApdu("00A4040007A000000003101000"));
        List<String> alone = new ArrayList<>();
        for (Supplier<String> call : calls) alone.add(call.get());
        for (String a : alone) assertFalse(a.startsWith("error"), a);
        assertEquals(3, alone.stream().distinct().count(), "the three calls are told apart by their answers");

        ConcurrentLinkedQueue<String> wrong = new ConcurrentLinkedQueue<>();
        CountDownLatch go = new CountDownLatch(1);
        List<Thread> threads = new ArrayList<>();
        for (int i = 0; i < calls.size(); i++) {
            int which = i;
            Thread t = new Thread(() -> {
                try {
                    go.await();
                } catch (InterruptedException e) {
                    return;
                }
                for (int round = 0; round < ROUNDS; round++) {
                    String got = calls.get(which).get();
                    if (!got.equals(alone.get(which))) wrong.add("call " + which + " round " + round + ": " + got);
                }
            });
            threads.add(t);
            t.start();
        }
        go.countDown();
        for (Thread t : threads) t.join();
        assertEquals(List.of(), List.copyOf(wrong));
    }
}
