package com.pos.example;

import com.pos.base.DeviceErrors;
import com.pos.base.TarvixJni;
import java.nio.charset.StandardCharsets;

/**
 * Example app: initialises the library (sdkSysInit, the platform's connect mode) and prints what
 * the terminal reports about itself. Run it against the virtual SP with TARVIX_SYSROOT set.
 */
public final class DeviceInfo {
    private DeviceInfo() {}

    private static String text(byte[] b) {
        int n = 0;
        while (n < b.length && b[n] != 0) n++;
        return new String(b, 0, n, StandardCharsets.US_ASCII);
    }

    /**
     * Prints the platform tag, library and firmware versions and the serial number; exits 1 on failure.
     *
     * @param args none
     */
    public static void main(String[] args) {
        int ret = TarvixJni.sdkSysInit();
        System.out.println("sdkSysInit: " + ret + " (" + DeviceErrors.text(ret) + ")");
        if (ret != 0) System.exit(1);
        System.out.println("platform tag: " + TarvixJni.sdkGetDeviceplatformTag());
        byte[] buf = new byte[64];
        if (TarvixJni.sdkSysReadBaseSDKVer(buf) == 0) System.out.println("library version: " + text(buf));
        buf = new byte[64];
        if (TarvixJni.sdkSysFirmwareVer(buf) == 0) System.out.println("firmware version: " + text(buf));
        buf = new byte[64];
        if (TarvixJni.sdkSysGetSn(buf) == 0) System.out.println("serial number: " + text(buf));
    }
}
