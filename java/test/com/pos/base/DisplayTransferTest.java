package com.pos.base;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.pos.TarvixSysJni;
import java.awt.image.BufferedImage;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.HexFormat;
import java.util.stream.Stream;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/**
 * transferPicData on the twin path, on the test clock: each package's 50 ms answer limit then waits
 * for the simulator however loaded the machine is.
 */
class DisplayTransferTest {
    private static final HexFormat HEX = HexFormat.of().withUpperCase();
    private static Path root;

    @BeforeAll
    static void start() throws Exception {
        root = VirtualSp.onUartPlatform();
        assertEquals(0, TarvixJni.sdkSysInit());
    }

    static BufferedImage newestScreen() throws Exception {
        try (Stream<Path> s = Files.list(root.resolve("display"))) {
            return ImageIO.read(s.sorted().reduce((a, b) -> b).orElseThrow().toFile());
        }
    }

    @Test
    void aPictureTransferredInOneCallIsShown() throws Exception {
        // Three packages (the last of one byte): each answer must come within 50 ms, so the picture
        // is kept short; its rows fill the top of the screen and the rest of the memory stays black.
        int w = 320;
        byte[] picture = new byte[2 * 3072 + 1];
        for (int i = 0; i + 1 < picture.length; i += 2) {
            picture[i] = (byte) 0xF8;  // pure red in RGB565
        }
        assertEquals(-1, TarvixSysJni.transferPicData(new byte[0]));
        assertEquals(0, TarvixSysJni.transferPicData(picture));
        assertEquals("260801", HEX.formatHex(VirtualSp.lastRequest()));
        BufferedImage screen = newestScreen();
        assertEquals(w, screen.getWidth());
        assertEquals(0xFF0000, screen.getRGB(17, 5) & 0xFFFFFF);
        assertEquals(0, screen.getRGB(17, 200) & 0xFFFFFF);
        assertEquals(0, TarvixJni.sdkLCDMainScreen());
        assertTrue((newestScreen().getRGB(0, 0) & 0xFFFFFF) != 0xFF0000, "the idle screen replaced it");
    }
}
