package com.pos.sdk.emv.base;

import com.pos.sdk.emv.EmvApp;
import com.pos.sdk.emv.EmvBlacklist;
import com.pos.sdk.emv.EmvCallbacks;
import com.pos.sdk.emv.EmvCapk;
import com.pos.sdk.emv.EmvRevoc;
import com.pos.sdk.emv.EmvTermParam;
import com.pos.sdk.emv.EmvTransLog;
import com.pos.sdk.emv.EmvTransParam;

/**
 * EMV kernel entry points for applications. Call {@link #sdkEmvCoreInit} once, load the applications and
 * CA keys, then for each payment {@link #sdkEmvTransParamInit} and {@link #sdkEmvTrans} (contact) or
 * {@link #sdkEmvQTransPreProc} and {@link #sdkEmvQTrans} (contactless); the kernel's questions arrive at
 * the {@link EmvCallbacks} registered with {@link #setCallbacks}. Results are 0 or a negative kernel code;
 * -2 means a missing callback or host method, -3 an argument outside its array.
 *
 * <p>The library takes no lock: run one kernel method at a time (never two threads at once). Callbacks come
 * back on the calling thread.
 */
public class NalvoJni {
    static {
        System.loadLibrary("TarvixJni");
        System.loadLibrary("NalvoJni");
    }

    private static volatile EmvCallbacks callbacks = new EmvCallbacks() {};

    /** The library makes the instance its callbacks are called on with this constructor. */
    public NalvoJni() {}

    /** Registers the application's answers (null restores the defaults). */
    public static void setCallbacks(EmvCallbacks c) {
        callbacks = c != null ? c : new EmvCallbacks() {};
    }

    /** The kernel's version text. */
    public static native String sdkEmvKernelVersion();

    /** Empty the application list, the CA keys, the revocation list, the exception file. */
    public static native void sdkEmvDelAllApp();

    public static native void sdkEmvDelAllCapk();

    public static native void sdkEmvDelAllRecvo();

    public static native void sdkEmvDelAllBlacklist();

    /** The number of records in each list. */
    public static native int sdkEmvGetAppNum();

    public static native int sdkEmvGetCapkNum();

    public static native int sdkEmvGetRecvoNum();

    public static native int sdkEmvGetBlacklistNum();

    /** Exports the stored application (CA key) at index as a TLV list into out, its length into len[0]; 0 or the store's error (-3: out too short, nothing written). */
    public static native int sdkEmvGetAppTLVList(int index, byte[] out, int[] len);

    public static native int sdkEmvGetCapkTLVList(int index, byte[] out, int[] len);

    /** Loads an application, a CA key or a revocation from the first len bytes of a TLV list; 0 or the store's error (-3: len outside the array). */
    public static native int sdkEmvAddAppTLVList(byte[] tlv, int len);

    public static native int sdkEmvAddCapkTLVList(byte[] tlv, int len);

    public static native int sdkEmvAddRevocTLVList(byte[] tlv, int len);

    /** Appends one record converted from its object; 0, -1 when the list is full, -3 for a null object. */
    public static native int sdkEmvAddApp(EmvApp app);

    public static native int sdkEmvAddCapk(EmvCapk capk);

    public static native int sdkEmvAddRevoc(EmvRevoc revoc);

    public static native int sdkEmvAddBlacklist(EmvBlacklist entry);

    /**
     * Takes the terminal parameters from the static fields of {@link EmvTermParam}, initialises the device
     * library and registers the default callbacks. When the device does not answer, later transactions
     * return -2 and the debug log says initialisation failed.
     */
    public static native void sdkEmvCoreInit();

    /** Takes the parameters of the next transaction; wipes any PIN material left over. */
    public static native void sdkEmvTransParamInit(EmvTransParam param);

    /** Contactless pre-processing of the 6-byte BCD amount. */
    public static native int sdkEmvQTransPreProc(byte[] amount);

    /** Contactless transaction: balance (6), transaction result (1) and CVM type (1) are written whatever the result (-3 and nothing run when an array is too short). */
    public static native int sdkEmvQTrans(byte[] balance, byte[] transResult, byte[] cvmType);

    /** Contact transaction: EC flag (1), balance (6) and transaction result (1: 0x00 declined, 0x40 approved, 0x80 online) are written whatever the result (-3 and nothing run when an array is too short). */
    public static native int sdkEmvTrans(byte[] ecFlag, byte[] balance, byte[] transResult);

    /** Kept for older applications: 0. */
    public static native int sdkEmvPaypassTrans();

    /** Electronic-cash balance (6 bytes BCD) of the card, written on success. */
    public static native int sdkEmvBalanceQuery(int kernelType, byte[] balance);

    /** Reads the card number: on success track2[0] and pan[0] receive the texts. */
    public static native int sdkEmvReadPANProc(int kernelType, byte[] transDate, String[] track2, String[] pan);

    /** Value of a data object: 0 with the value in out and its length in len[0]; otherwise len[0] is 0 (-3: out too short). */
    public static native int sdkEmvGetTLVData(int tag, byte[] out, int[] len);

    /** Sets a data object from the first len bytes of data; 0, -9 for an unknown tag or a bad length, -3 for len outside the array. */
    public static native int sdkEmvSetTLVData(int tag, byte[] data, int len);

    /** Writes tag, length and the first len (up to 4096) bytes of value into out; the number of bytes written, or -3 (len outside value, out too short: nothing written). */
    public static native int sdkEmvPackageTLV(int tag, byte[] value, int len, byte[] out);

    /** Finds tag in the first len (up to 4096) bytes of a TLV list: 0 with the value in out and its length in outLen[0]; -9 absent; -3 for len outside the list or out too short. */
    public static native int sdkEmvFindTLV(byte[] list, int len, int tag, byte[] out, int[] outLen);

    /**
     * Hands the PIN over from within {@link EmvCallbacks#onInputPin}: an 8-byte online PIN block, or the offline
     * PIN digits as ASCII (no terminator needed). At most 13 bytes are taken; the array is zeroed once copied,
     * and the library wipes its copy after use.
     */
    public static native void sdkEmvSetPinBlock(byte[] pin);

    /** Hands the issuer's answer to the kernel: the authorisation response code text and the first len bytes of the issuer data. */
    public static native int sdkEmvSeparateOnlineResp(byte[] authRespCode, byte[] issuerData, int len);

    /** Track 2 and PAN texts of the card read, into element 0 of each array on success. */
    public static native int sdkEmvGetTrack2AndPAN(String[] track2, String[] pan);

    /** Reads the card's transaction log: the count into count[0] and one new {@link EmvTransLog} per record (-3 when logs is shorter than the count). */
    public static native int sdkEmvReadTransLog(int kernelType, byte[] count, EmvTransLog[] logs);

    // Called by the library on the instance it made; each passes the question to the registered callbacks.

    public int sdkEmvOnSelApp(String[] names) {
        return callbacks.onSelApp(names);
    }

    public int sdkEmvOnInputPIN(byte kind) {
        return callbacks.onInputPin(kind);
    }

    public int CertVerfiy(byte type, String number) {
        return callbacks.onCertVerify(type, number);
    }

    public int sdkEmvOnConfirmCardNo(String pan) {
        return callbacks.onConfirmCardNo(pan);
    }

    public int sdkEmvOnlineProc() {
        return callbacks.onOnlineProc();
    }

    public byte[] sdkEmvOnExchangeApdu(byte[] apdu) {
        return callbacks.onExchangeApdu(apdu);
    }

    public byte[] sdkEmvTransmit(byte[] apdu) {
        return callbacks.onTransmit(apdu);
    }
}
