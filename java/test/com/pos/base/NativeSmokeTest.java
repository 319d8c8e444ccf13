package com.pos.base;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import org.junit.jupiter.api.Test;

/** The built libraries load in a real JVM and a native call reaches the device library's log. */
class NativeSmokeTest {
    static {
        System.loadLibrary("TarvixJni");
        System.loadLibrary("NalvoJni");
        System.loadLibrary("tarvix_javatest");
    }

    static native void logLine(int level, String text);

    @Test
    void debugLineReachesTheLogOnlyWhenTheLevelIsSet() throws Exception {
        String logFile = System.getenv("TARVIX_LOG_FILE");
        assertTrue(logFile != null && !logFile.isEmpty(), "the test runs with TARVIX_LOG_FILE set");
        Path log = Path.of(logFile);
        Files.deleteIfExists(log);
        logLine(0, "silent line");
        logLine(1, "hello from the JVM");
        List<String> lines = Files.readAllLines(log);
        assertEquals(List.of("D/Debug: hello from the JVM"), lines);
    }
}
