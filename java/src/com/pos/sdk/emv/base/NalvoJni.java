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
 * the {@link EmvCallbacks} registered with {@link #setCallbacks} (before or after sdkEmvCoreInit: it only keeps
 * the object). Reset the card ({@code TarvixJni.sdkIccReset}) before sdkEmvTrans: the kernel starts at SELECT.
 * Results are 0 or a negative kernel code, named and worded by {@link com.pos.sdk.emv.Errors}; -2 means a
 * missing callback or host method, -3 an argument outside its array. The class loads the device library
 * and the kernel itself.
 *
 * <p>The methods that run a transaction or a card service (sdkEmvTrans, sdkEmvQTrans, sdkEmvQTransPreProc,
 * sdkEmvBalanceQuery, sdkEmvReadPANProc, sdkEmvReadTransLog) run one at a time per process: a second
 * thread waits for the first to end. Callbacks come back on the calling thread.
 */
public class NalvoJni {
    static {
        System.loadLibrary("TarvixJni");
        System.loadLibrary("NalvoJni");
    }

    private static volatile EmvCallbacks callbacks = new EmvCallbacks() {};

    /** Not for the app: the library makes the instance its callbacks are called on with this constructor. */
    public NalvoJni() {}

    /**
     * Registers the application's answers (null restores the defaults). It only keeps the object, so it may
     * come before or after {@link #sdkEmvCoreInit}; the answers are asked during the transaction methods.
     *
     * @param c the answers, or null for the defaults of {@link EmvCallbacks}
     */
    public static void setCallbacks(EmvCallbacks c) {
        callbacks = c != null ? c : new EmvCallbacks() {};
    }

    /** The kernel's version text. */
    public static native String sdkEmvKernelVersion();

    /** Empties the application list. */
    public static native void sdkEmvDelAllApp();

    /** Empties the CA public key list. */
    public static native void sdkEmvDelAllCapk();

    /** Empties the revocation list. */
    public static native void sdkEmvDelAllRecvo();

    /** Empties the exception file. */
    public static native void sdkEmvDelAllBlacklist();

    /** The number of stored applications. */
    public static native int sdkEmvGetAppNum();

    /** The number of stored CA public keys. */
    public static native int sdkEmvGetCapkNum();

    /** The number of stored revocations. */
    public static native int sdkEmvGetRecvoNum();

    /** The number of exception-file entries. */
    public static native int sdkEmvGetBlacklistNum();

    /** Exports the stored application at index as a TLV list into out, its length into len[0]; 0 or the store's error (-3: out too short, nothing written). The tags are those of {@link #sdkEmvAddAppTLVList}. */
    public static native int sdkEmvGetAppTLVList(int index, byte[] out, int[] len);

    /** Exports the stored CA key at index as a TLV list into out, its length into len[0]; 0 or the store's error (-3: out too short, nothing written). DF05 comes out as the 3 stored bytes YYMMDD. */
    public static native int sdkEmvGetCapkTLVList(int index, byte[] out, int[] len);

    /** Loads an application from the first len bytes of a TLV list (9F06 AID, DF01, DF17, DF16, 9F1B, DF18, DF15, DF11, DF13, DF12, DF14, 97, 9F09 or 9F08, DF20, DF19, DF21, 9F7B: the table of UpdateAidParam in nalvo/emv_store.h); a stored AID is replaced. 0, -3 for len outside the array, -9 for a value its field cannot hold (the debug log names the tag), or the store's error. */
    public static native int sdkEmvAddAppTLVList(byte[] tlv, int len);

    /** Loads a CA key from the first len bytes of a TLV list (9F06 RID, 9F22 index, DF06, DF07, DF02 modulus, DF04 exponent, DF05 expiry as 8 ASCII digits YYYYMMDD, DF03 checksum: the table of UpdateCapkParam in nalvo/emv_store.h); a stored RID and index is replaced. 0, -3, -9 (the debug log names the tag), or the store's error. */
    public static native int sdkEmvAddCapkTLVList(byte[] tlv, int len);

    /** Appends a revocation from the first len bytes of a TLV list (9F06 RID, 8F index, DF8105 certificate serial number). 0, -3, -9, or -1 when the list is full. */
    public static native int sdkEmvAddRevocTLVList(byte[] tlv, int len);

    /** Appends the application converted from app (no search for an equal AID); 0, -1 when the list is full, -3 for a null object. */
    public static native int sdkEmvAddApp(EmvApp app);

    /** Appends the CA key converted from capk, its checksum computed from RID, index, modulus and exponent; 0, -1 when the list is full, -3 for a null object. */
    public static native int sdkEmvAddCapk(EmvCapk capk);

    /** Appends the revocation converted from revoc; 0, -1 when the list is full, -3 for a null object. */
    public static native int sdkEmvAddRevoc(EmvRevoc revoc);

    /** Appends the exception-file entry converted from entry; 0, -1 when the list is full, -3 for a null object. */
    public static native int sdkEmvAddBlacklist(EmvBlacklist entry);

    /**
     * Takes the terminal parameters from the static fields of {@link EmvTermParam}, initialises the device
     * library and registers the default callbacks. When the device does not answer, later transactions
     * return -2 and the debug log says initialisation failed.
     */
    public static native void sdkEmvCoreInit();

    /** Takes the parameters of the next transaction; wipes any PIN material left over. */
    public static native void sdkEmvTransParamInit(EmvTransParam param);

    /** Contactless pre-processing of the 6-byte BCD amount (the entry point's limits and the reader's TTQ); 0, or a kernel result (-24: use another interface). Call after {@link #sdkEmvTransParamInit} and the card's search and reset on the contactless reader. */
    public static native int sdkEmvQTransPreProc(byte[] amount);

    /** Contactless transaction: balance (6), transaction result (1) and CVM type (1) are written whatever the result (-3 and nothing run when an array is too short). */
    public static native int sdkEmvQTrans(byte[] balance, byte[] transResult, byte[] cvmType);

    /** Contact transaction: EC flag (1), balance (6) and transaction result (1: 0x00 declined, 0x40 approved, 0x80 online) are written whatever the result (-3 and nothing run when an array is too short). */
    public static native int sdkEmvTrans(byte[] ecFlag, byte[] balance, byte[] transResult);

    /** Kept for older applications: 0. */
    public static native int sdkEmvPaypassTrans();

    /** Electronic-cash balance (6 bytes BCD) of the card, written on success. */
    public static native int sdkEmvBalanceQuery(int kernelType, byte[] balance);

    /** Reads the card number (selection, initiation and records only): on success track2[0] and pan[0] receive the texts; transDate is YYMMDD (3 bytes BCD). */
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
    /** Called by the library, not by the app: passes the application choice to {@link EmvCallbacks#onSelApp}. Its name and signature are fixed by the bridge. */
    public int sdkEmvOnSelApp(String[] names) {
        return callbacks.onSelApp(names);
    }

    /** Called by the library, not by the app: passes the PIN request to {@link EmvCallbacks#onInputPin}. Its name and signature are fixed by the bridge. */
    public int sdkEmvOnInputPIN(byte kind) {
        return callbacks.onInputPin(kind);
    }

    /** Called by the library, not by the app (the name is spelled so by the bridge): passes the cardholder ID check to {@link EmvCallbacks#onCertVerify}. */
    public int CertVerfiy(byte type, String number) {
        return callbacks.onCertVerify(type, number);
    }

    /** Called by the library, not by the app: passes the PAN confirmation to {@link EmvCallbacks#onConfirmCardNo}. Its name and signature are fixed by the bridge. */
    public int sdkEmvOnConfirmCardNo(String pan) {
        return callbacks.onConfirmCardNo(pan);
    }

    /** Called by the library, not by the app: passes the online authorisation to {@link EmvCallbacks#onOnlineProc}. Its name and signature are fixed by the bridge. */
    public int sdkEmvOnlineProc() {
        return callbacks.onOnlineProc();
    }

    /** Called by the library, not by the app: passes a card APDU to {@link EmvCallbacks#onExchangeApdu} (useCallBackApdu). Its name and signature are fixed by the bridge. */
    public byte[] sdkEmvOnExchangeApdu(byte[] apdu) {
        return callbacks.onExchangeApdu(apdu);
    }

    /** Called by the library, not by the app: passes a contactless APDU to {@link EmvCallbacks#onTransmit} (nativeNfcActive). Its name and signature are fixed by the bridge. */
    public byte[] sdkEmvTransmit(byte[] apdu) {
        return callbacks.onTransmit(apdu);
    }
}
