// Host log: stderr or $TARVIX_LOG_FILE, and a sink tests can install.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/log_sink.h"

namespace platform {
void logWrite(const char* line) {
    if (divertToSink(line)) return;
    std::size_t n = std::strlen(line);
    const char* end = (n > 0 && line[n - 1] == '\n') ? "" : "\n";
    const char* file = std::getenv("TARVIX_LOG_FILE");
    if (file != nullptr && file[0] != '\0') {
        if (FILE* f = std::fopen(file, "ab")) {
            std::fprintf(f, "D/Debug: %s%s", line, end);
            std::fclose(f);
            return;
        }
    }
    std::fprintf(stderr, "D/Debug: %s%s", line, end);
}

}  // namespace platform
