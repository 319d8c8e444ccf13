package com.pos.sdk.emv;

/**
 * The kernel's questions to the application, answered on the thread that called the transaction.
 * Register an implementation with {@code NalvoJni.setCallbacks}; each method left out keeps the
 * default shown. An exception thrown here is cleared by the library and counts as a failure.
 */
public interface EmvCallbacks {
    /**
     * Chooses among the candidate applications' display names. Asked only for two or more candidates, or one
     * the card wants confirmed.
     *
     * @param names the names, as the card gives them (bytes taken one for one as characters)
     * @return the index chosen, or a negative value to cancel (the transaction ends with it)
     */
    default int onSelApp(String[] names) {
        return 0;
    }

    /**
     * Collects the PIN of the given kind (0 online, 1 offline plaintext, 2 offline enciphered) and hands it
     * over with {@code sdkEmvSetPinBlock} before returning 0: online an 8-byte PIN block, offline the 4 to 12
     * digits as ASCII. Wipe the array afterwards. -32 bypasses PIN entry; the default, -34, says there is
     * no PIN pad. The library builds the card's format (the format 2 block, its encipherment) itself.
     *
     * @param kind 0 online, 1 offline plaintext, 2 offline enciphered
     * @return 0 when the PIN was handed over, -32 bypassed, -34 no PIN pad, another value a failure
     */
    default int onInputPin(byte kind) {
        return -34;
    }

    /**
     * Checks the cardholder's identity document.
     *
     * @param type the document type (9F62)
     * @param number the document number (9F61), printable ASCII
     * @return 0 when it was checked; the default, -1, when not
     */
    default int onCertVerify(byte type, String number) {
        return -1;
    }

    /**
     * Shows the PAN for confirmation.
     *
     * @param pan the card number as digits
     * @return 0 to go on; any other value stops the transaction with it
     */
    default int onConfirmCardNo(String pan) {
        return 0;
    }

    /**
     * Sends the authorisation request and hands the answer to {@code sdkEmvSeparateOnlineResp}; the
     * result goes to the kernel's online completion (the default, -1, says the host was not reached).
     *
     * @return 0 when the issuer answered, another value when the host was not reached
     */
    default int onOnlineProc() {
        return -1;
    }

    /**
     * Sends a card APDU over the application's own channel (useCallBackApdu).
     *
     * @param apdu the command APDU
     * @return the response with SW1 SW2 last, or null when the card did not answer
     */
    default byte[] onExchangeApdu(byte[] apdu) {
        return null;
    }

    /**
     * Sends a contactless APDU over the application's NFC channel (nativeNfcActive).
     *
     * @param apdu the command APDU
     * @return the response with SW1 SW2 last, or null when the card did not answer
     */
    default byte[] onTransmit(byte[] apdu) {
        return null;
    }
}
