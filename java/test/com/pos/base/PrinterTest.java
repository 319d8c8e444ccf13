package com.pos.base;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.pos.TarvixSysJni;
import java.awt.image.BufferedImage;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.HexFormat;
import java.util.Random;
import java.util.stream.Stream;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/** The printer entry points in a real JVM against the virtual printer, pages read back from their PNG files. */
class PrinterTest {
    private static final int SDK_PARAMERR = -1002;
    private static final HexFormat HEX = HexFormat.of().withUpperCase();
    private static Path root;

    @BeforeAll
    static void start() throws Exception {
        root = VirtualSp.onUartPlatform();
        assertEquals(0, TarvixJni.sdkSysInit());
    }

    static String lastRequest() {
        return HEX.formatHex(VirtualSp.lastRequest());
    }

    static Path newestPage() throws IOException {
        try (Stream<Path> s = Files.list(root.resolve("printer"))) {
            return s.filter(p -> p.toString().endsWith(".png")).sorted().reduce((a, b) -> b).orElseThrow();
        }
    }

    @Test
    void textIsBoundedByItsArray() {
        record Case(String what, byte[] text, int expected, String request) {}
        Case[] cases = {
            new Case("no terminator needed", "ABC".getBytes(StandardCharsets.US_ASCII), 0, "60114142430A"),
            new Case("up to a zero byte", new byte[] {'A', 'B', 0, 'C'}, 0, "601141420A"),
            new Case("longer than the request with its line feed", new byte[3088], SDK_PARAMERR, null),
        };
        java.util.Arrays.fill(cases[2].text(), (byte) 'x');
        for (Case c : cases) {
            int before = VirtualSp.requestCount();
            assertEquals(c.expected(), TarvixJni.sdkPrnStr(c.text()), c.what());
            if (c.request() == null) {
                assertEquals(before, VirtualSp.requestCount(), c.what() + ": nothing sent");
            } else {
                assertEquals(c.request(), lastRequest(), c.what());
            }
        }
        assertEquals(0, TarvixSysJni.sdkPrnStr("X".getBytes(StandardCharsets.US_ASCII)));
        assertEquals("6011580A", lastRequest());
    }

    @Test
    void rasterIsPrintedBitExactAndBothEntriesLogAsTheReceiptOne() throws Exception {
        byte[] raster = new byte[48 * 30];
        new Random(5).nextBytes(raster);
        int before = VirtualSp.requestCount();
        assertEquals(SDK_PARAMERR, TarvixJni.sdkPrnBitmap(raster, raster.length + 1), "length beyond the array");
        assertEquals(before, VirtualSp.requestCount());

        assertEquals(0, TarvixJni.sdkPrnCutter(0), "ends what other tests printed");
        LogTail log = new LogTail();
        assertEquals(0, TarvixJni.sdkPrnBitmap(raster, raster.length));
        assertEquals(0, TarvixJni.sdkPrnCutter(0));
        BufferedImage page = ImageIO.read(newestPage().toFile());
        assertEquals(384, page.getWidth());
        assertEquals(30, page.getHeight());
        for (int y = 0; y < 30; y++) {
            for (int x = 0; x < 384; x++) {
                boolean black = (raster[y * 48 + x / 8] & (0x80 >> (x % 8))) != 0;
                assertEquals(black, (page.getRGB(x, y) & 0xFF) == 0, "dot " + x + "," + y);
            }
        }
        byte[] label = new byte[10 * 8];
        assertEquals(SDK_PARAMERR, TarvixJni.sdkPrnBitmap2(0, label, 10, 9, 1), "lines beyond the array");
        assertEquals(0, TarvixSysJni.sdkPrnBitmap2(0, label, 10, 8, 1));
        String lines = log.since();
        assertTrue(lines.contains("sdkPrnBitmap() iRet =  0"), lines);
        assertTrue(lines.contains("sdkPrnBitmap() iRet =  -1002"), lines);
        assertTrue(lines.contains("sdkPrnCutter() iRet =  0"), lines);
    }

    @Test
    void infoAndCoverAreCopiedOnlyIntoArraysThatHoldThem() {
        byte[] info = new byte[4];
        assertEquals(0, TarvixJni.sdkPrnGetInfo(info));
        assertArrayEquals(new byte[] {(byte) 0x80, 0x01, (byte) 0xCB, 0x01}, info);
        byte[] small = {7, 7};
        assertEquals(SDK_PARAMERR, TarvixSysJni.sdkPrnGetInfo(small));
        assertArrayEquals(new byte[] {7, 7}, small);
        byte[] cover = {9};
        assertEquals(0, TarvixJni.sdkPrnGetCoverStatus(cover));
        assertEquals(0, cover[0]);
        assertEquals(0, TarvixJni.sdkContinuePrint());
        assertEquals("600B01", lastRequest());
    }
}
