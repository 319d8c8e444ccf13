package com.pos.base;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;

/** The library's log lines written after a mark (the tests run with TARVIX_LOG_FILE set). */
final class LogTail {
    private final Path file = Path.of(System.getenv("TARVIX_LOG_FILE"));
    private long mark;

    LogTail() throws IOException {
        mark = Files.exists(file) ? Files.size(file) : 0;
    }

    String since() throws IOException {
        if (!Files.exists(file)) return "";
        byte[] all = Files.readAllBytes(file);
        int from = (int) Math.min(mark, all.length);
        return new String(all, from, all.length - from, StandardCharsets.UTF_8);
    }
}
