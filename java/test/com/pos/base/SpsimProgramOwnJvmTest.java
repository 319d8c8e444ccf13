package com.pos.base;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;

/** The tarvix-spsim program's --host-socket: SocketHostChannel reaches it in modes 2 and 3. */
class SpsimProgramOwnJvmTest {
    private static final String CHANNEL = "com/pos/base/SocketHostChannel";
    private static final String MARK = " host-channel ";

    static String text(byte[] b) {
        int n = 0;
        while (n < b.length && b[n] != 0) n++;
        return new String(b, 0, n, StandardCharsets.US_ASCII);
    }

    @Test
    void hostChannelsReachTheProgram() throws Exception {
        Path root = TempTree.create("tarvix-spsim");
        Files.createDirectories(root.resolve("dev"));
        Path program = Path.of(System.getenv("TARVIX_BUILD_DIR"), "bin", "tarvix-spsim");
        Process sim = new ProcessBuilder(program.toString(), "--sysroot", root.toString(), "--host-socket", "0")
                .redirectErrorStream(true)
                .start();
        try {
            BufferedReader out = new BufferedReader(new InputStreamReader(sim.getInputStream(), StandardCharsets.US_ASCII));
            String ready = out.readLine();
            assertTrue(ready != null && ready.startsWith("ready ") && ready.contains(MARK), String.valueOf(ready));
            VirtualSp.useSysroot(root.toString());
            SocketHostChannel.connectTo(ready.substring(ready.indexOf(MARK) + MARK.length()).trim());
            TarvixJni.sdkShowLog(1);
            for (int mode : new int[] {2, 3}) {
                assertEquals(0, TarvixJni.sdkSysInitializeNew(mode, CHANNEL), "mode " + mode);
                byte[] ver = new byte[64];
                assertEquals(0, TarvixJni.sdkSysFirmwareVer(ver), "mode " + mode);
                assertTrue(text(ver).startsWith("SPSIM-"), text(ver));
                byte[] sn = new byte[64];
                assertEquals(0, TarvixJni.sdkSysGetSn(sn), "mode " + mode);
                assertTrue(text(sn).length() > 0);
            }
        } finally {
            // Stops on SIGTERM even with the channel still connected.
            sim.destroy();
            assertTrue(sim.waitFor(10, TimeUnit.SECONDS), "tarvix-spsim stopped");
            SocketHostChannel.close();
        }
    }
}
