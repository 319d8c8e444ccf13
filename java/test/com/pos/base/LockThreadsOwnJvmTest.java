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
        LogTail log = new LogTail();
        final int rounds = 40;
        CountDownLatch go = new CountDownLatch(1);
        AtomicInteger failures = new AtomicInteger();
        Runnable worker = () -> {
            try {
                go.await();
            } catch (InterruptedException e) {
                return;
            }
            int[] len = {0};
            for (int i = 0; i < rounds; i++) {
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
        Files.deleteIfExists(node);
        assertEquals(0, failures.get());
        // Held and released strictly in turn: never two holders at once.
        List<String> lines = log.since().lines()
                .filter(l -> l.contains("open /dev/share_int_dev sucess") || l.contains("close /dev/share_int_dev"))
                .toList();
        assertEquals(2 * 2 * rounds, lines.size());
        for (int i = 0; i < lines.size(); i++) {
            assertTrue(lines.get(i).contains(i % 2 == 0 ? "sucess" : "close"), "line " + i + ": " + lines.get(i));
        }
        assertTrue(log.since().contains("open /dev/share_int_dev error"), "the threads did meet at the lock");
    }
}
