// Android log: priority debug, tag "Debug".
#include <android/log.h>

#include "platform/log_sink.h"

namespace platform {

void logWrite(const char* line) {
    if (divertToSink(line)) return;
    __android_log_print(ANDROID_LOG_DEBUG, "Debug", "%s", line);
}

}  // namespace platform
