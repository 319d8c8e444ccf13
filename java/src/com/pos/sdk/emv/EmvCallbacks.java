package com.pos.sdk.emv;

/**
 * The kernel's questions to the application, answered on the thread that called the transaction.
 * Register an implementation with {@code NalvoJni.setCallbacks}; each method left out keeps the
 * default shown. An exception thrown here is cleared by the library and counts as a failure.
 */
public interface EmvCallbacks {
    /** Chooses among the candidate applications' display names: the index, or a negative value to cancel. */
    default int onSelApp(String[] names) {
        return 0;
    }

    /**
     * Collects the PIN of the given kind (0 online, 1 offline plaintext, 2 offline enciphered) and hands it
     * over with {@code sdkEmvSetPinBlock} before returning 0: online an 8-byte PIN block, offline the 4 to 12
     * digits as ASCII. Wipe the array afterwards. -32 bypasses PIN entry; the default, -34, says there is
     * no PIN pad.
     */
    default int onInputPin(byte kind) {
        return -34;
    }

    /** Checks the cardholder's identity document (type 9F62, number 9F61): 0 when it was checked. */
    default int onCertVerify(byte type, String number) {
        return -1;
    }

    /** Shows the PAN for confirmation: 0 goes on, any other value stops the transaction with it. */
    default int onConfirmCardNo(String pan) {
        return 0;
    }

    /**
     * Sends the authorisation request and hands the answer to {@code sdkEmvSeparateOnlineResp}; the
     * result goes to the kernel's online completion (the default, -1, says the host was not reached).
     */
    default int onOnlineProc() {
        return -1;
    }

    /** Sends a card APDU over the application's own channel (useCallBackApdu): the response with SW1 SW2, or null. */
    default byte[] onExchangeApdu(byte[] apdu) {
        return null;
    }

    /** Sends a contactless APDU over the application's NFC channel (nativeNfcActive): the response with SW1 SW2, or null. */
    default byte[] onTransmit(byte[] apdu) {
        return null;
    }
}
