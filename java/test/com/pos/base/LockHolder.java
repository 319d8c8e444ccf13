package com.pos.base;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.concurrent.TimeUnit;

/** Another process holding the library's inter-process lock node until closed. */
final class LockHolder implements AutoCloseable {
    private final Path node;
    private final Process holder;

    LockHolder() throws IOException {
        node = VirtualSp.sysroot().resolve("dev/share_int_dev");
        Files.write(node, new byte[0]);
        holder = new ProcessBuilder("flock", "-x", node.toString(), "-c", "echo held; exec sleep 60")
                .redirectErrorStream(true).start();
        if (holder.getInputStream().read() != 'h') {
            close();
            throw new IOException("the other process did not take the lock");
        }
    }

    @Override
    public void close() throws IOException {
        holder.destroy();
        try {
            holder.waitFor(10, TimeUnit.SECONDS);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
        Files.deleteIfExists(node);
    }
}
