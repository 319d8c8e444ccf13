package com.pos.sdk.emv;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.pos.sdk.emv.base.NalvoJni;
import org.junit.jupiter.api.Test;

/** Callback round trips hold no JNI global references beyond the one class reference (own JVM: a clean count). */
class CallbackLeakOwnJvmTest {
    @Test
    void aHundredThousandRoundTripsAddNoGlobalReference() throws Exception {
        EmvProbe.startSp();
        EmvTermParam.useCallBackApdu = 1;
        NalvoJni.sdkEmvCoreInit();
        NalvoJni.setCallbacks(new EmvCallbacks() {
            private final byte[] ok = {(byte) 0x90, 0x00};

            @Override
            public byte[] onExchangeApdu(byte[] apdu) {
                return ok;
            }
        });
        assertEquals(0, EmvProbe.roundTrips(1)); // the class reference is made once, here
        int before = EmvProbe.globalRefs();
        assertTrue(before > 0, "JVMTI counts global references");
        assertEquals(0, EmvProbe.roundTrips(100_000));
        for (int i = 0; i < 10_000; i++) NalvoJni.sdkEmvTrans(new byte[1], new byte[6], new byte[1]);
        assertEquals(before, EmvProbe.globalRefs());
    }
}
