package com.pos.sdk.emv;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.pos.sdk.emv.sys.NalvoJni;
import java.nio.charset.StandardCharsets;
import org.junit.jupiter.api.Test;

/**
 * An application that uses only the sys package, on a terminal whose device does not answer: the failed
 * initialisation is remembered and logged, and the callbacks still reach Java (through the base class).
 */
class SysPackageOwnJvmTest {
    @Test
    void aFailedInitialisationKeepsTransactionsAtMinusTwoAndSaysWhy() throws Exception {
        EmvTermParam.printfDebugInfo = 1;
        EmvProbe.Log log = new EmvProbe.Log();
        NalvoJni.sdkEmvCoreInit(); // no virtual SP in this JVM
        assertEquals(-2, NalvoJni.sdkEmvTrans(new byte[1], new byte[6], new byte[1]));
        assertEquals(-2, NalvoJni.sdkEmvQTransPreProc(new byte[6]));
        String lines = log.since();
        assertTrue(lines.contains("sdkSysInit fail,pls check device"), lines);
        assertTrue(lines.contains("sdkEmvCoreInit failed (device not initialised): no callbacks"), lines);
        assertTrue(lines.contains("sdkEmvTrans() iRet =  -2"), lines);

        NalvoJni.setCallbacks(new EmvCallbacks() {
            @Override
            public int onInputPin(byte kind) {
                NalvoJni.sdkEmvSetPinBlock("1234".getBytes(StandardCharsets.US_ASCII));
                return 0;
            }
        });
        byte[] out = new byte[8];
        assertEquals(0, EmvProbe.inputPin(1, null, null, null, out));
        assertEquals("241234FFFFFFFFFF", EmvProbe.hex(out, 0, 8));
    }
}
