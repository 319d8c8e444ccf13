package com.pos.base;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import java.nio.file.Path;
import java.util.Arrays;
import org.junit.jupiter.api.Test;

/** The fingerprint module's raw node access through the bridge, on a FIFO standing in for the node. */
class FingerTest {
    private static final int SDK_ERR = -1001;
    private static final int SDK_PARAMERR = -1002;
    private static final int SDK_TIMEOUT = -1003;
    private static final int SDK_COMNOTOPEN = -1007;

    @Test
    void sendAndReceiveAreBoundedAndReportClearErrors() throws Exception {
        Path dir = TempTree.create("finger");
        Path node = dir.resolve("finger0");
        assertEquals(0, new ProcessBuilder("mkfifo", node.toString()).start().waitFor());

        TarvixJni.sdkFingerClose();
        assertEquals(SDK_COMNOTOPEN, TarvixJni.sdkFingerSend(new byte[4], 4));
        assertEquals(SDK_ERR, TarvixJni.sdkFingerOpenNew(dir.resolve("absent").toString()));
        assertEquals(SDK_PARAMERR, TarvixJni.sdkFingerOpenNew(null));

        assertEquals(0, TarvixJni.sdkFingerOpenNew(node.toString()));
        byte[] frame = {(byte) 0xEF, 0x01, 0x02, 0x03, 0x04};
        assertEquals(5, TarvixJni.sdkFingerSend(frame, 5));
        byte[] out = new byte[16];
        Arrays.fill(out, (byte) 0x5A);
        assertEquals(5, TarvixJni.sdkFingerRecv(out, 16));
        assertArrayEquals(frame, Arrays.copyOf(out, 5));
        assertEquals(0x5A, out[5], "only the bytes read are copied");

        assertEquals(SDK_TIMEOUT, TarvixJni.sdkFingerRecv(out, 16), "nothing to read: bounded wait");
        assertEquals(SDK_PARAMERR, TarvixJni.sdkFingerRecv(out, 4097));
        assertEquals(SDK_PARAMERR, TarvixJni.sdkFingerSend(frame, 6), "length beyond the array");
        assertEquals(0, TarvixJni.sdkFingerClose());
        assertEquals(SDK_COMNOTOPEN, TarvixJni.sdkFingerRecv(out, 1));
    }
}
