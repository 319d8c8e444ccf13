package com.pos.base;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.pos.TarvixSysJni;
import java.util.Arrays;
import org.junit.jupiter.api.Test;

/**
 * A host-channel initialisation with a class that does not resolve fails and leaves the library as it
 * was: the working link stays usable, and a good class afterwards still initialises. Own JVM, JNI
 * checked: the callback class is found once per process, so no earlier test may have bound one.
 */
class HostChannelInitOwnJvmTest {
    private static final int SDK_PARAMERR = -1002;
    private static final String MISSING = "com/pos/base/NoSuchHostChannel";
    private static final String CHANNEL = "com/pos/base/SocketHostChannel";

    interface Api {
        int init();

        int initializeNew(int mode, String cls);

        int serial(byte[] out);
    }

    private static final Api APP = new Api() {
        public int init() {
            return TarvixJni.sdkSysInit();
        }

        public int initializeNew(int mode, String cls) {
            return TarvixJni.sdkSysInitializeNew(mode, cls);
        }

        public int serial(byte[] out) {
            return TarvixJni.sdkSysGetSn(out);
        }
    };

    private static final Api SYS = new Api() {
        public int init() {
            return TarvixSysJni.sdkSysInit();
        }

        public int initializeNew(int mode, String cls) {
            return TarvixSysJni.sdkSysInitializeNew(mode, cls);
        }

        public int serial(byte[] out) {
            return TarvixSysJni.sdkSysGetSn(out);
        }
    };

    private static String serial(Api api) {
        byte[] sn = new byte[64];
        Arrays.fill(sn, (byte) 0x5A);
        int ret = api.serial(sn);
        return ret == 0 ? new String(sn, 0, 24, java.nio.charset.StandardCharsets.US_ASCII) : "error " + ret;
    }

    @Test
    void aClassThatDoesNotResolveLeavesTheWorkingLinkAsItWas() throws Exception {
        VirtualSp.onUartPlatform();
        assertEquals(0, APP.init());
        String sn = serial(APP);
        assertTrue(!sn.startsWith("error"), sn);
        for (Api api : new Api[] {APP, SYS}) {
            for (int mode : new int[] {2, 3}) {
                String what = (api == APP ? "TarvixJni" : "TarvixSysJni") + " mode " + mode;
                assertEquals(SDK_PARAMERR, api.initializeNew(mode, MISSING), what);
                assertEquals(sn, serial(api), what + ": the UART link still answers");
                assertEquals(0, api.init(), what);
                assertEquals(sn, serial(api), what + ": after sdkSysInit");
            }
        }
        // The failed attempts left nothing behind that stops a good class from binding.
        assertEquals(0, APP.initializeNew(2, CHANNEL));
        assertEquals(sn, serial(APP), "through the host channel");
        assertEquals(0, APP.init());
        assertEquals(sn, serial(APP), "back on the UART link");
    }
}
