package com.pos.example;

import com.pos.base.DeviceErrors;
import com.pos.base.TarvixJni;
import com.pos.sdk.emv.EmvApp;
import com.pos.sdk.emv.EmvCallbacks;
import com.pos.sdk.emv.EmvCapk;
import com.pos.sdk.emv.EmvTermParam;
import com.pos.sdk.emv.EmvTransParam;
import com.pos.sdk.emv.Errors;
import com.pos.sdk.emv.base.NalvoJni;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.LocalDateTime;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import javax.smartcardio.Card;
import javax.smartcardio.CardChannel;
import javax.smartcardio.CardException;
import javax.smartcardio.CardTerminal;
import javax.smartcardio.CommandAPDU;
import javax.smartcardio.TerminalFactory;

/**
 * Example app: one card payment. Initialises the terminal, loads an application and a CA key, takes the card
 * in the slot ({@code contact}) or a tap ({@code contactless}), answers the kernel's questions from the
 * console (at the end of the input each question takes its default) and prints the outcome with the card's
 * cryptogram, TVR, TSI and CVM result. The CA key is the one the simulator leaves in
 * {@code $TARVIX_SYSROOT/emv-capk} for its payment cards (a demonstration key otherwise).
 *
 * <p>With {@code --reader NAME} the card is in a PC/SC reader instead of the terminal's slot: the app opens it
 * with {@code javax.smartcardio} and hands the kernel its APDUs through the host-channel callback
 * ({@code useCallBackApdu}, {@link EmvCallbacks#onExchangeApdu}), as an app with a card channel of its own
 * does. The terminal is still initialised ({@code sdkEmvCoreInit} starts the device library); only the card
 * is elsewhere. On Debian the JDK finds the PC/SC library with
 * {@code -Dsun.security.smartcardio.library=/usr/lib/x86_64-linux-gnu/libpcsclite.so.1}.
 *
 * <pre>java -cp tarvix-sdk.jar com.pos.example.Pay contact 8.00
 * java -Dsun.security.smartcardio.library=... -cp tarvix-sdk.jar com.pos.example.Pay contact 8.00 --reader "NAME"</pre>
 */
public final class Pay {
    private Pay() {}

    private static final InputStream IN = System.in;

    /** One console line as bytes (no String, so a PIN typed here never becomes one); null at the end of input. */
    private static byte[] readLine() throws IOException {
        byte[] buf = new byte[64];
        int n = 0;
        int c;
        try {
            while ((c = IN.read()) >= 0 && c != '\n') {
                if (c != '\r' && n < buf.length) buf[n++] = (byte) c;
            }
            return c < 0 && n == 0 ? null : Arrays.copyOf(buf, n);
        } finally {
            Arrays.fill(buf, (byte) 0);
        }
    }

    private static String answer(String prompt, String fallback) {
        System.out.print(prompt + " [" + fallback + "]: ");
        try {
            byte[] b = readLine();
            String s = b == null || b.length == 0 ? fallback : new String(b, StandardCharsets.US_ASCII).trim();
            System.out.println(b == null ? fallback : "");
            return s;
        } catch (IOException e) {
            return fallback;
        }
    }

    private static String masked(String pan) {
        if (pan.length() < 10) return pan;
        return pan.substring(0, 6) + "*".repeat(pan.length() - 10) + pan.substring(pan.length() - 4);
    }

    /** The kernel's questions, answered at the console; the card's APDUs through the PC/SC channel when there is one. */
    static final class Console implements EmvCallbacks {
        private final CardChannel card;

        Console(CardChannel card) {
            this.card = card;
        }

        @Override
        public byte[] onExchangeApdu(byte[] apdu) {
            if (card == null) return null;
            try {
                // The JDK follows 61 XX and 6C XX and sends case-4 commands as T=0 needs them.
                return card.transmit(new CommandAPDU(apdu)).getBytes();
            } catch (CardException | IllegalArgumentException e) {
                System.out.println("card channel: " + e.getMessage());
                return null;
            }
        }

        @Override
        public int onSelApp(String[] names) {
            for (int i = 0; i < names.length; i++) System.out.println("  " + i + ": " + names[i]);
            try {
                return Integer.parseInt(answer("application", "0"));
            } catch (NumberFormatException e) {
                return -1;
            }
        }

        @Override
        public int onInputPin(byte kind) {
            System.out.print(kind == 0 ? "online PIN [1234]: " : "offline PIN [1234]: ");
            byte[] pin;
            try {
                pin = readLine();
            } catch (IOException e) {
                pin = null;
            }
            System.out.println();
            if (pin == null || pin.length == 0) pin = new byte[] {'1', '2', '3', '4'};
            try {
                if (kind == 0) {
                    // A real terminal gets this block from its PIN pad, enciphered under the PIN key.
                    byte[] block = new byte[8];
                    Arrays.fill(block, (byte) 0xFF);
                    block[0] = (byte) (0x00 | pin.length);
                    for (int i = 0; i < pin.length && i < 14; i++) {
                        int d = pin[i] - '0';
                        int at = 1 + i / 2;
                        block[at] = (byte) (i % 2 == 0 ? (d << 4) | (block[at] & 0x0F) : (block[at] & 0xF0) | d);
                    }
                    NalvoJni.sdkEmvSetPinBlock(block);
                } else {
                    NalvoJni.sdkEmvSetPinBlock(pin);
                }
            } finally {
                Arrays.fill(pin, (byte) 0);
            }
            return 0;
        }

        @Override
        public int onConfirmCardNo(String pan) {
            return answer("card " + masked(pan) + ", go on? (y/n)", "y").startsWith("y") ? 0 : -1;
        }

        @Override
        public int onOnlineProc() {
            // The demo has no issuer keys: it approves without an ARPC, so no issuer authentication is done.
            System.out.println("  authorisation request sent; the demo host approves (response code 00, no ARPC)");
            byte[] none = new byte[0];
            return NalvoJni.sdkEmvSeparateOnlineResp("00".getBytes(StandardCharsets.US_ASCII), none, 0);
        }
    }

    private static String outcome(byte result) {
        switch (result & 0xFF) {
            case 0x40:
                return "approved";
            case 0x80:
                return "online";
            default:
                return "declined or ended";
        }
    }

    /** RID | index | modulus | exponent | checksum of the simulator's payment cards, or null. */
    private static String[] simulatorCaKey() {
        String root = System.getenv("TARVIX_SYSROOT");
        if (root == null) return null;
        try {
            String[] f = Files.readString(Path.of(root, "emv-capk")).trim().split("\\|");
            for (int i = 0; i < f.length; i++) f[i] = f[i].replaceAll("\\s", "").toUpperCase();
            return f.length >= 4 ? f : null;
        } catch (IOException e) {
            return null;
        }
    }

    private static void addCaKey(String rid, String[] ca) {
        EmvCapk key = new EmvCapk();
        key.rid = rid;
        key.hashIndicator = 1;
        key.capkIndicator = 1;
        key.expDate = "20301231";
        if (ca != null) {
            key.keyID = (byte) Integer.parseInt(ca[1], 16);
            key.modul = ca[2];
            key.exponent = ca[3];
        } else {
            key.keyID = (byte) 0x92;
            StringBuilder modulus = new StringBuilder();
            for (int i = 0; i < 176; i++) modulus.append(String.format("%02X", 0x80 | (i * 37 & 0x7F)));
            key.modul = modulus.toString(); // a demonstration key, not an issuer's
            key.exponent = "03";
        }
        System.out.println("sdkEmvAddCapk " + rid + ": " + NalvoJni.sdkEmvAddCapk(key));
    }

    private static void addApp(String aid) {
        EmvApp app = new EmvApp();
        app.aid = aid;
        app.selFlag = 1;
        app.floorLimit = 100000; // 1000.00
        app.tacDefault = "DC4000A800";
        app.tacDenial = "0010000000";
        app.tacOnline = "DC4004F800";
        app.dDOL = "9F3704";
        app.version = "008C";
        app.clTransLimit = "000000100000";
        app.clOfflineLimit = "000000050000";
        app.clCVMLimit = "000000030000";
        System.out.println("sdkEmvAddApp " + aid + ": " + NalvoJni.sdkEmvAddApp(app));
    }

    private static String tag(int tag) {
        byte[] v = new byte[256];
        int[] len = {0};
        if (NalvoJni.sdkEmvGetTLVData(tag, v, len) != 0) return "-";
        StringBuilder s = new StringBuilder();
        for (int i = 0; i < len[0]; i++) s.append(String.format("%02X", v[i]));
        return s.toString();
    }

    /** The card in the named PC/SC reader, or null after saying why. */
    private static Card openReader(String name) {
        try {
            CardTerminal terminal = TerminalFactory.getDefault().terminals().getTerminal(name);
            if (terminal == null) {
                System.out.println("no card reader named \"" + name + "\"");
                return null;
            }
            if (!terminal.isCardPresent()) {
                System.out.println("no card in " + name);
                return null;
            }
            Card card = terminal.connect("*");
            StringBuilder atr = new StringBuilder();
            for (byte b : card.getATR().getBytes()) atr.append(String.format("%02X", b));
            System.out.println("reader: " + name + ", " + card.getProtocol() + ", ATR " + atr);
            return card;
        } catch (CardException | IllegalStateException e) {
            // No PC/SC service, or the JDK did not find its library.
            System.out.println("PC/SC: " + e.getMessage());
            return null;
        }
    }

    static void loadParameters() {
        EmvTermParam.ifd = "DEMO0001";
        EmvTermParam.terminalCountry = "0156";
        EmvTermParam.termType = 0x22;
        EmvTermParam.termCapa = "E0F8C8";
        EmvTermParam.addTermCapa = "6000F0A001";
        EmvTermParam.merchantNameLocation = "DEMO SHOP";
        EmvTermParam.merchantID = "123456789012345";
        EmvTermParam.termID = "DEMO0001";
        EmvTermParam.tranCurrCode = "0156";
        EmvTermParam.tranCurrExp = 2;
        EmvTermParam.rfTxnLmtFlg = 1;
        EmvTermParam.rfFLmtFlg = 1;
        EmvTermParam.rfCVMLmtFlg = 1;
        NalvoJni.sdkEmvCoreInit();

        NalvoJni.sdkEmvDelAllApp();
        addApp("A0000000031010");
        addApp("A000000333010101");
        NalvoJni.sdkEmvDelAllCapk();
        String[] ca = simulatorCaKey();
        // The simulator signs its contactless card with the same chain under its own RID.
        addCaKey("A000000003", ca);
        addCaKey("A000000333", ca);
        System.out.println("applications: " + NalvoJni.sdkEmvGetAppNum() + ", CA keys: " + NalvoJni.sdkEmvGetCapkNum());
    }

    /**
     * Runs one payment; prints the kernel's results and the outcome.
     *
     * @param argv {@code contact} or {@code contactless}, then the amount (for example 8.00); {@code --reader NAME}
     *     anywhere takes the card in that PC/SC reader (contact only)
     */
    public static void main(String[] argv) {
        String readerName = null;
        List<String> args = new ArrayList<>();
        for (int i = 0; i < argv.length; i++) {
            if (argv[i].equals("--reader") && i + 1 < argv.length) {
                readerName = argv[++i];
            } else {
                args.add(argv[i]);
            }
        }
        boolean contactless = args.size() > 0 && args.get(0).equals("contactless");
        long cents = Math.round(Double.parseDouble(args.size() > 1 ? args.get(1) : "1.00") * 100);
        if (contactless && readerName != null) {
            System.out.println("--reader takes a contact payment");
            System.exit(2);
        }
        Card card = null;
        if (readerName != null) {
            card = openReader(readerName);
            if (card == null) System.exit(3);
        }
        System.out.println("kernel " + NalvoJni.sdkEmvKernelVersion());
        NalvoJni.setCallbacks(new Console(card == null ? null : card.getBasicChannel()));
        EmvTermParam.useCallBackApdu = (byte) (card == null ? 0 : 1);
        loadParameters();

        LocalDateTime now = LocalDateTime.now();
        EmvTransParam p = new EmvTransParam();
        p.transKernalType = (byte) (contactless ? 1 : 0);
        p.amountAuth = String.format("%012d", cents);
        p.amountOther = "000000000000";
        p.transDate = String.format("%02d%02d%02d", now.getYear() % 100, now.getMonthValue(), now.getDayOfMonth());
        p.transTime = String.format("%02d%02d%02d", now.getHour(), now.getMinute(), now.getSecond());
        p.transNo = "00000001";
        p.readerTTQ = "26000080";
        NalvoJni.sdkEmvTransParamInit(p);

        byte[] balance = new byte[6];
        byte[] result = new byte[1];
        int ret;
        if (contactless) {
            System.out.println("tap the card (the virtual SP has one in its field)");
            byte[] type = new byte[1];
            byte[] uidLen = new byte[1];
            byte[] infoLen = new byte[1];
            int[] atsLen = {0};
            TarvixJni.sdkRfPowerOn();
            System.out.println("sdkRfSearchCard: " + TarvixJni.sdkRfSearchCard(0, type, uidLen, new byte[16], infoLen,
                    new byte[64]));
            System.out.println("sdkRfCpuReset: " + TarvixJni.sdkRfCpuReset(atsLen, new byte[64]));
            byte[] amount = new byte[6];
            for (int i = 0; i < 6; i++) amount[i] = (byte) Integer.parseInt(p.amountAuth.substring(2 * i, 2 * i + 2), 16);
            ret = NalvoJni.sdkEmvQTransPreProc(amount);
            System.out.println("sdkEmvQTransPreProc: " + ret + " (" + Errors.text(ret) + ")");
            if (ret == 0) {
                ret = NalvoJni.sdkEmvQTrans(balance, result, new byte[1]);
                System.out.println("sdkEmvQTrans: " + ret + " (" + Errors.text(ret) + ")");
            }
        } else {
            if (card == null) {
                System.out.println("insert the card (the virtual SP has one in slot 0)");
                // The kernel starts at SELECT: the card is reset (powered) first.
                int reset = TarvixJni.sdkIccReset(0, new byte[64], new int[1]);
                System.out.println("sdkIccReset: " + reset + " (" + DeviceErrors.text(reset) + ")");
            }
            ret = NalvoJni.sdkEmvTrans(new byte[1], balance, result);
            System.out.println("sdkEmvTrans: " + ret + " (" + Errors.text(ret) + ")");
        }
        if (card != null) {
            try {
                card.disconnect(true);
            } catch (CardException e) {
                System.out.println("card channel: " + e.getMessage());
            }
        }
        System.out.println("outcome: " + (ret == 0 ? outcome(result[0]) : "not completed"));
        System.out.println("cryptogram (9F27) " + tag(0x9F27) + ", response code (8A) " + tag(0x8A) + ", TVR " + tag(0x95)
                + ", TSI " + tag(0x9B) + ", CVM result (9F34) " + tag(0x9F34));
        System.exit(ret == 0 ? 0 : 1);
    }
}
