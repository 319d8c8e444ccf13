package com.pos.base;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import org.junit.jupiter.api.Assumptions;

/** The virtual SP inside the test JVM: a pty under a temporary sysroot and a host-channel socket. */
final class VirtualSp {
    static {
        System.loadLibrary("TarvixJni");
        System.loadLibrary("tarvix_javatest");
    }

    private static final int SDK_NOTSUPPORT = -1008;

    private static Path sysroot;
    private static String endpoint;

    private VirtualSp() {}

    private static native String start(String sysroot);

    /** Points the library at sysroot without starting the in-process SP (for an SP in another process). */
    static native void useSysroot(String sysroot);

    /** Answers command cls/num with body (status byte first) from now on. */
    static native void answer(int cls, int num, byte[] body);

    /** Request frames the SP has received. */
    static native int requestCount();

    /** Command and data (cls, num, data...) of the last request, or null. */
    static native byte[] lastRequest();

    /** The next n answers go missing. */
    static native void dropAnswers(int n);

    /** Puts a card of the named kind into contact slot 0..3 (-1: the field, emptied first); "" takes it out. */
    static native boolean insertCard(int slot, String kind);

    /** The next n contact-card resets fail with SP status `status`. */
    static native void failResets(int n, int status);

    /** The SP's sysroot on a UART platform (tag 2: sdkSysInit chooses the pty), debug lines on. */
    static Path onUartPlatform() throws IOException {
        Path root = sysroot();
        Files.createDirectories(root.resolve("system"));
        Files.writeString(root.resolve("system/build.prop"), "ro.qmr.platform.tag=qmrpt002\n");
        TarvixJni.sdkShowLog(1);
        return root;
    }

    /** Starts the SP once per JVM; returns the temporary sysroot the library now resolves paths under. */
    static synchronized Path sysroot() throws IOException {
        if (sysroot == null) {
            Path root = TempTree.create("tarvix-jvm");
            Files.createDirectories(root.resolve("dev"));
            endpoint = start(root.toString());
            if (endpoint == null) throw new IOException("virtual SP did not start");
            SocketHostChannel.connectTo(endpoint);
            sysroot = root;
        }
        return sysroot;
    }

}
