package com.pos.base;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.atomic.AtomicInteger;
import org.junit.jupiter.api.Test;

/** Two JVM threads entering at once hold the process lock one after the other. */
class LockThreadsOwnJvmTest {
    @Test
    void twoThreadsAreSerialised() throws Exception {
        Path node = VirtualSp.sysroot().resolve("dev/share_int_dev");
        Files.write(node, new byte[0]);
        TarvixJni.sdkShowLog(1);
        // A busy machine may run the two threads one after the other; batches repeat until they meet.
        boolean met = false;
        for (int batch = 0; batch < MAX_BATCHES && !met; batch++) {
            String lines = runBatch();
            assertSerialised(lines);
            met = lines.contains("open /dev/share_int_dev error");
        }
        Files.deleteIfExists(node);
        assertTrue(met, "the threads did meet at the lock");
    }

    private static final int ROUNDS = 40;
    private static final int MAX_BATCHES = 25;

    /** Two threads, each running ROUNDS locked calls from the same start signal; the log lines of the batch. */
    private static String runBatch() throws Exception {
        LogTail log = new LogTail();
        CountDownLatch go = new CountDownLatch(1);
        AtomicInteger failures = new AtomicInteger();
        Runnable worker = () -> {
            try {
                go.await();
            } catch (InterruptedException e) {
                return;
            }
            int[] len = {0};
            for (int i = 0; i < ROUNDS; i++) {
                if (TarvixJni.sdkTdes(1, new byte[16], new byte[512], 0, new byte[512], len) != 0) {
                    failures.incrementAndGet();
                }
            }
        };
        Thread a = new Thread(worker);
        Thread b = new Thread(worker);
        a.start();
        b.start();
        go.countDown();
        a.join();
        b.join();
        assertEquals(0, failures.get());
        return log.since();
    }

    /** Held and released strictly in turn: never two holders at once. */
    private static void assertSerialised(String log) {
        List<String> lines = log.lines()
                .filter(l -> l.contains("open /dev/share_int_dev sucess") || l.contains("close /dev/share_int_dev"))
                .toList();
        assertEquals(2 * 2 * ROUNDS, lines.size());
        for (int i = 0; i < lines.size(); i++) {
            assertTrue(lines.get(i).contains(i % 2 == 0 ? "sucess" : "close"), "line " + i + ": " + lines.get(i));
        }
    }
}
