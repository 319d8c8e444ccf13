package com.pos.base;

import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.IOException;
import java.net.InetSocketAddress;
import java.net.Socket;

/**
 * A host channel that forwards to a virtual SP's host-channel socket, so a JVM can drive the
 * library in modes 2 and 3 without a device. The endpoint is "host:port" from the system property
 * {@code tarvix.hostchannel} (default 127.0.0.1:7651), or set with {@link #connectTo}.
 *
 * <p>Wire format, big-endian: send is 'S', the frame length (4 bytes) and the frame, answered by
 * the send result (4 bytes); receive is 'R' and the timeout in ms (4 bytes), answered by a length
 * n (4 bytes) and n bytes, where n of 0 or less means no body.
 */
public class SocketHostChannel extends HostChannel {
    private static final String PROPERTY = "tarvix.hostchannel";
    private static final String DEFAULT_ENDPOINT = "127.0.0.1:7651";
    private static final int SEND_ERROR = -1001;
    private static final int MAX_BODY = 3088;
    private static final int IO_GRACE_MS = 1000;

    private static Socket socket;
    private static DataInputStream in;
    private static DataOutputStream out;
    private static String endpoint;

    /** The library makes one of these for every call; the connection is shared. */
    public SocketHostChannel() {}

    /** Uses host:port for the next connection, closing the current one. */
    public static synchronized void connectTo(String hostPort) {
        close();
        endpoint = hostPort;
    }

    /** Closes the shared connection; the next call reconnects. */
    public static synchronized void close() {
        if (socket != null) {
            try {
                socket.close();
            } catch (IOException ignored) {
                // closing is best effort
            }
        }
        socket = null;
        in = null;
        out = null;
    }

    private static void ensureOpen() throws IOException {
        if (socket != null) return;
        String ep = endpoint != null ? endpoint : System.getProperty(PROPERTY, DEFAULT_ENDPOINT);
        int colon = ep.lastIndexOf(':');
        Socket s = new Socket();
        s.connect(new InetSocketAddress(ep.substring(0, colon), Integer.parseInt(ep.substring(colon + 1))));
        s.setTcpNoDelay(true);
        socket = s;
        in = new DataInputStream(s.getInputStream());
        out = new DataOutputStream(s.getOutputStream());
    }

    private static synchronized int send(byte[] frame) {
        try {
            ensureOpen();
            out.writeByte('S');
            out.writeInt(frame.length);
            out.write(frame);
            out.flush();
            socket.setSoTimeout(IO_GRACE_MS);
            return in.readInt();
        } catch (IOException | RuntimeException e) {
            close();
            return SEND_ERROR;
        }
    }

    private static synchronized byte[] recv(int timeoutMs) {
        try {
            ensureOpen();
            out.writeByte('R');
            out.writeInt(timeoutMs);
            out.flush();
            socket.setSoTimeout(Math.max(timeoutMs, 0) + IO_GRACE_MS);
            int n = in.readInt();
            if (n <= 0) return null;
            if (n > MAX_BODY) {
                close();
                return null;
            }
            byte[] body = new byte[n];
            in.readFully(body);
            return body;
        } catch (IOException | RuntimeException e) {
            close();
            return null;
        }
    }

    @Override
    public int sdkOnBluetoothSend(byte[] frame) {
        return send(frame);
    }

    @Override
    public byte[] sdkOnBluetoothRecv(int timeoutMs) {
        return recv(timeoutMs);
    }

    @Override
    public int sdkOnUsbSend(byte[] frame) {
        return send(frame);
    }

    @Override
    public byte[] sdkOnUsbRecv(int timeoutMs) {
        return recv(timeoutMs);
    }
}
