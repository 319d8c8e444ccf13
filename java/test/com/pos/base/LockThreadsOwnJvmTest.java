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
        final int rounds = 40;
        // Whether the two threads meet at the lock in a given run is up to the scheduler, so
        // runs repeat until they have; every run must show the lock held strictly in turn.
        boolean met = false;
        for (int run = 0; run < 20 && !met; run++) {
            LogTail log = new LogTail();
            assertEquals(0, runTwoThreads(rounds));
            List<String> lines = log.since().lines()
                    .filter(l -> l.contains("open /dev/share_int_dev sucess") || l.contains("close /dev/share_int_dev"))
                    .toList();
            assertEquals(2 * 2 * rounds, lines.size());
            for (int i = 0; i < lines.size(); i++) {
                assertTrue(lines.get(i).contains(i % 2 == 0 ? "sucess" : "close"), "line " + i + ": " + lines.get(i));
            }
            met = log.since().contains("open /dev/share_int_dev error");
        }
        Files.deleteIfExists(node);
        assertTrue(met, "the threads did meet at the lock");
    }

    /** Two threads each make `rounds` locked calls at once; returns the number of failed calls. */
    private static int runTwoThreads(int rounds) throws InterruptedException {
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
        return failures.get();
    }
}
